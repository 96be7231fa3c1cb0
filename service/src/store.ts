// All service state in one JSON-serialisable record, saved to <data-dir>/state.json shortly after
// each change and at exit, so a demo survives a restart.
import { mkdirSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { dirname } from "node:path";

export interface CaptchaChallenge {
  left: number;
  right: number;
  symbol: "+" | "−" | "×";
  answer: number;
  /** Image tokens of the two digits, served under /wp-content/plugins/captcha/. */
  leftToken: string;
  rightToken: string;
}

export interface Visit {
  /** Value of the visitor cookie. */
  id: string;
  yid: string;
  ynd: string;
  lang: "zh" | "en";
  /** Referral id seen with the visit's first request, if any. */
  referral: string | null;
  createdAt: number;
  lastSeen: number;
  captcha: CaptchaChallenge | null;
}

export interface Profile {
  last_name: string;
  first_name: string;
  second_name: string;
  user_phone: string;
  user_telegram: string;
  user_passport: string;
}

interface SecuritySettings {
  sec_lostpass: boolean;
  alogs_email: boolean;
  email_login: boolean;
  enable_ips: string;
}

export interface Wallet {
  id: number;
  currencyId: string;
  account: string;
  /** When the owner confirmed the verification; verified once the review delay has passed. */
  verifyRequestedAt: number | null;
  createdAt: number;
}

export interface VerifyFile {
  id: number;
  slot: "4" | "5";
  name: string;
  /** File name under <data-dir>/uploads/. */
  stored: string;
  size: number;
  uploadedAt: number;
}

export interface VerifyRequest {
  id: number;
  createdAt: number;
  surname: string;
  name: string;
  middleName: string;
  /** Outcome once the review delay has passed. */
  outcome: "approved" | "rejected";
}

export interface User {
  login: string;
  email: string;
  /** scrypt$<salt hex>$<hash hex> */
  passwordHash: string;
  createdAt: number;
  referrer: string | null;
  /** E-mail sign-in PIN waiting to be typed, when the e-mail PIN factor is on. */
  pendingPin: string | null;
  profile: Profile;
  security: SecuritySettings;
  wallets: Wallet[];
  verifyRecordId: number;
  verifyFiles: VerifyFile[];
  verifyRequests: VerifyRequest[];
  affiliateBalance: number;
}

interface Session {
  login: string;
  createdAt: number;
}

interface Mail {
  to: string;
  subject: string;
  text: string;
  at: number;
}

interface SupportMessage {
  form: string;
  fields: Record<string, string>;
  login: string | null;
  at: number;
}

export interface StoreData {
  version: 1;
  counters: Record<string, number>;
  visits: Record<string, Visit>;
  users: Record<string, User>;
  sessions: Record<string, Session>;
  mail: Mail[];
  support: SupportMessage[];
  /** Test-mode clock shift, so timed steps can be advanced. */
  clockOffsetMs: number;
  /** Namespaces of other modules (see Store.bucket). */
  ext: Record<string, unknown>;
}

const maxVisits = 5000;

function emptyState(): StoreData {
  return { version: 1, counters: {}, visits: {}, users: {}, sessions: {}, mail: [], support: [], clockOffsetMs: 0, ext: {} };
}

export class Store {
  data: StoreData;
  private timer: NodeJS.Timeout | null = null;

  constructor(
    private readonly file: string | null,
    reset = false,
  ) {
    this.data = emptyState();
    if (file && !reset) {
      try {
        const loaded = JSON.parse(readFileSync(file, "utf8")) as StoreData;
        if (loaded && loaded.version === 1) this.data = { ...emptyState(), ...loaded };
      } catch {
        // missing or unreadable: start clean
      }
    }
  }

  /** A persisted namespace owned by one module; `init` makes it on first use. */
  bucket<T>(name: string, init: () => T): T {
    if (!(name in this.data.ext)) this.data.ext[name] = init();
    return this.data.ext[name] as T;
  }

  nextId(counter: string, first: number): number {
    const next = Math.max(this.data.counters[counter] ?? first - 1, first - 1) + 1;
    this.data.counters[counter] = next;
    return next;
  }

  /** Schedules a save; call after every change. */
  changed(): void {
    if (!this.file || this.timer) return;
    this.timer = setTimeout(() => {
      this.timer = null;
      this.saveNow();
    }, 250);
    this.timer.unref();
  }

  saveNow(): void {
    if (this.timer) {
      clearTimeout(this.timer);
      this.timer = null;
    }
    if (!this.file) return;
    this.pruneVisits();
    mkdirSync(dirname(this.file), { recursive: true });
    const tmp = `${this.file}.tmp`;
    writeFileSync(tmp, JSON.stringify(this.data));
    renameSync(tmp, this.file);
  }

  private pruneVisits(): void {
    const ids = Object.keys(this.data.visits);
    if (ids.length <= maxVisits) return;
    ids.sort((a, b) => this.data.visits[a]!.lastSeen - this.data.visits[b]!.lastSeen);
    for (const id of ids.slice(0, ids.length - maxVisits)) delete this.data.visits[id];
  }
}
