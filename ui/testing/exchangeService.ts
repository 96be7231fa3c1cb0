// A scripted service behind the fake host for the exchange and orders tests: the entry pages,
// actions by name (with their form body), and pages by path.
import { entryPage, installFakeBridge, jsonResponse, response } from "./fakeBridge";
import type { FakeBridge } from "./fakeBridge";

export type ActionHandler = (body: URLSearchParams, query: URLSearchParams) => unknown;

/** A handler's answer sent as it is, not as JSON (a proxy's page, a cut-off body). */
export class RawAnswer {
  constructor(readonly body: string) {}
}

export interface ScriptedService {
  bridge: FakeBridge;
  /** The bodies of every call of an action, in call order. */
  bodies(action: string): URLSearchParams[];
}

export function installService(actions: Record<string, ActionHandler>, pages: Record<string, () => string> = {}): ScriptedService {
  const bridge = installFakeBridge(async (cmd, args) => {
    if (cmd === "backend_session_state") return { hasCookies: true };
    const request = args.request as { url: string; body?: string };
    const [path, query = ""] = request.url.split("?");
    if (path === "/zh/") return response(entryPage("y1"));
    if (path === "/premium_site_action-set_site_lang.html") return response("", 302);
    const action = /^\/premium_site_action-(\w+)\.html$/.exec(path)?.[1];
    if (action) {
      const handler = actions[action];
      if (!handler) throw new Error(`unexpected action ${action}`);
      const answer = await handler(new URLSearchParams(request.body ?? ""), new URLSearchParams(query));
      return answer instanceof RawAnswer ? response(answer.body) : jsonResponse(answer);
    }
    const page = pages[path];
    return page ? response(page()) : response("not found", 404);
  });
  return {
    bridge,
    bodies: (action) =>
      bridge.calls
        .filter((call) => call.cmd === "backend_request")
        .map((call) => call.args.request as { url: string; body?: string })
        .filter((request) => request.url.startsWith(`/premium_site_action-${action}.html`))
        .map((request) => new URLSearchParams(request.body ?? "")),
  };
}
