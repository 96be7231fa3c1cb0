// Test-mode controls under /__test__/ (registered only with --test-mode).
import type { ServiceContext } from "./context";
import type { Diagnostics, Fault, FaultKind } from "./http/diagnostics";
import { json, text } from "./http/reply";
import type { Router, ServiceRequest } from "./http/router";
import { findVisitByYid, visitorCookie } from "./visits";

const faultKinds: FaultKind[] = ["status", "stall", "not-json", "oversize", "redirect-loop", "drop", "delay"];

/** A field from the query or the form body. */
function param(req: ServiceRequest, name: string): string | null {
  return req.query.get(name) ?? req.form.get(name);
}

export function registerTestControls(router: Router, ctx: ServiceContext, diagnostics: Diagnostics): void {
  // GET /__test__/captcha?visitor=<visitor cookie value> or ?yid=<yid>
  router.test("captcha", (req) => {
    const visitor = param(req, "visitor") ?? req.cookies[visitorCookie] ?? null;
    const yid = param(req, "yid");
    const visit = yid ? findVisitByYid(ctx.store, yid) : visitor ? (ctx.store.data.visits[visitor] ?? null) : null;
    if (!visit) return json({ error: "unknown visit" }, 404);
    if (!visit.captcha) return json({ error: "no captcha issued for this visit" }, 404);
    const c = visit.captcha;
    return json({ answer: c.answer, left: c.left, right: c.right, symbol: c.symbol, yid: visit.yid });
  });

  // POST /__test__/faults with path, kind, status, body, contentType, delayMs, times (query or form fields);
  // DELETE (or ?clear=1) removes all; GET lists them.
  router.test("faults", (req) => {
    if (req.method === "DELETE" || param(req, "clear") === "1") {
      diagnostics.faults = [];
      return json({ faults: [] });
    }
    if (req.method === "GET") return json({ faults: diagnostics.faults });
    const path = param(req, "path");
    const kind = param(req, "kind") as FaultKind | null;
    if (!path || !path.startsWith("/") || !kind || !faultKinds.includes(kind)) {
      return json({ error: `path (beginning with /) and kind (${faultKinds.join(", ")}) are required` }, 400);
    }
    const num = (name: string): number | undefined => {
      const v = param(req, name);
      return v === null || v === "" || !Number.isFinite(Number(v)) ? undefined : Number(v);
    };
    const fault: Fault = { path, kind };
    const status = num("status");
    if (status !== undefined) fault.status = status;
    const body = param(req, "body");
    if (body !== null) fault.body = body;
    const contentType = param(req, "contentType");
    if (contentType !== null) fault.contentType = contentType;
    const delayMs = num("delayMs");
    if (delayMs !== undefined) fault.delayMs = delayMs;
    const times = num("times");
    if (times !== undefined) fault.times = times;
    diagnostics.faults.push(fault);
    return json({ faults: diagnostics.faults });
  });

  // GET /__test__/requests[?since=<ms>][&path=<prefix>]; DELETE clears.
  router.test("requests", (req) => {
    if (req.method === "DELETE") {
      diagnostics.log.length = 0;
      return json({ requests: [] });
    }
    const since = Number(param(req, "since") ?? 0);
    const prefix = param(req, "path") ?? "";
    return json({ requests: diagnostics.log.filter((r) => r.at >= since && r.url.startsWith(prefix)) });
  });

  // POST /__test__/clock?advance=<ms>: moves the service clock (reviews, order steps) forward.
  router.test("clock", (req) => {
    const advance = Number(param(req, "advance") ?? 0);
    if (req.method === "POST" && Number.isFinite(advance) && advance > 0) {
      ctx.store.data.clockOffsetMs += advance;
      ctx.store.changed();
    }
    return json({ now: ctx.now(), offsetMs: ctx.store.data.clockOffsetMs });
  });

  // GET /__test__/mail[?to=<address>]: the mails the service "sent".
  router.test("mail", (req) => {
    const to = param(req, "to");
    return json({ mail: ctx.store.data.mail.filter((m) => !to || m.to.toLowerCase() === to.toLowerCase()) });
  });

  router.test("ping", () => text("ok"));
}
