// Builds and starts the whole service: state, certificates, routes, listeners.
import { randomBytes } from "node:crypto";
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Server } from "node:http";
import type { Server as NetServer } from "node:net";
import { makeConfig, type Options, type Settings } from "./config";
import { ensureCertificates } from "./certs";
import { createContext, type ServiceContext } from "./context";
import { Diagnostics } from "./http/diagnostics";
import { Router } from "./http/router";
import { createListener } from "./http/server";
import { Store } from "./store";
import { createUser, hashPassword } from "./accounts/users";
import { registerAuthRoutes } from "./accounts/auth";
import { registerAccountPage } from "./accounts/account-page";
import { registerPages } from "./pages";
import { registerSecurityRoutes } from "./accounts/security";
import { registerWalletRoutes } from "./accounts/wallets";
import { registerUserVerifyRoutes } from "./accounts/userverify";
import { registerSupportRoutes } from "./support";
import { registerTestControls } from "./test-controls";
import { createChatServer } from "./chat";
import { registerExchangeRoutes } from "./exchange/index";
import { registerOrderRoutes } from "./orders/index";

export const demoLogin = "demo";

export interface RunningService {
  ctx: ServiceContext;
  diagnostics: Diagnostics;
  port: number;
  chatPort: number;
  caFile: string;
  demoPassword: string;
  close(): Promise<void>;
}

function listen(server: NetServer | Server, port: number): Promise<number> {
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => {
      server.off("error", reject);
      const address = server.address();
      resolve(typeof address === "object" && address ? address.port : port);
    });
  });
}

/** Seeds the demo account on a clean state; its password is kept in the data folder, not in code. */
function seedDemo(ctx: ServiceContext, options: Options): string {
  const file = join(options.dataDir, "demo-account.txt");
  const stored = existsSync(file) ? readFileSync(file, "utf8").trim() : "";
  const password = options.demoPassword ?? (stored || (options.testMode ? "demo-pass" : randomBytes(6).toString("base64url")));
  let user = ctx.store.data.users[demoLogin];
  if (!user) {
    user = createUser(ctx.store, demoLogin, "demo@zentiro.localhost", password, "03593", ctx.now());
    user.profile = { ...user.profile, last_name: "王", first_name: "小明", user_phone: "+8613800000000" };
    user.affiliateBalance = 25.4;
    const now = ctx.now();
    user.wallets.push(
      {
        id: ctx.store.nextId("wallet", 41),
        currencyId: "72",
        account: "TQ7eJ2m3yXH8sZ1p9cVbN4kLr6wFdA5gUt",
        verifyRequestedAt: now - 86_400_000,
        createdAt: now,
      },
      { id: ctx.store.nextId("wallet", 41), currencyId: "55", account: "demo@zentiro.localhost", verifyRequestedAt: null, createdAt: now },
    );
  } else if (password !== stored) {
    user.passwordHash = hashPassword(password);
  }
  ctx.store.changed();
  if (password !== stored) writeFileSync(file, `${password}\n`, { mode: 0o600 });
  return password;
}

export async function startService(settings: Settings, options: Options): Promise<RunningService> {
  mkdirSync(options.dataDir, { recursive: true, mode: 0o700 });
  const config = makeConfig(settings, options);
  const certs = ensureCertificates(options.dataDir, [config.originHost, settings.bareDomain, settings.wwwHost]);
  if (options.reset) rmSync(join(options.dataDir, "uploads"), { recursive: true, force: true });
  const store = new Store(join(options.dataDir, "state.json"), options.reset);
  const ctx = createContext(config, store);
  const diagnostics = new Diagnostics();
  const router = new Router(options.testMode);

  const chat = createChatServer(options.testMode);
  const chatPort = await listen(chat, options.chatPort);
  config.chatWidgetUrl = `http://127.0.0.1:${chatPort}/widget.js`;

  const listener = createListener(ctx, router, certs, diagnostics);
  const port = await listen(listener.server, options.port);
  // *.localhost resolves to both loopback addresses; answer on ::1 too when it exists.
  await listener.alsoListen("::1", port);
  config.origin = `https://${config.originHost}:${port}`;

  registerPages(router, ctx);
  registerAuthRoutes(router, ctx);
  registerAccountPage(router, ctx);
  registerSecurityRoutes(router, ctx);
  registerWalletRoutes(router, ctx);
  registerUserVerifyRoutes(router, ctx);
  registerSupportRoutes(router, ctx);
  registerExchangeRoutes(router, ctx);
  registerOrderRoutes(router, ctx);
  registerTestControls(router, ctx, diagnostics);

  const demoPassword = seedDemo(ctx, options);
  store.saveNow();

  const close = async () => {
    await Promise.all([
      listener.close(),
      new Promise<void>((r) => {
        chat.closeAllConnections();
        chat.close(() => r());
      }),
    ]);
    store.saveNow();
  };
  return { ctx, diagnostics, port, chatPort, caFile: certs.caFile, demoPassword, close };
}
