import { afterEach, describe, expect, it } from "vitest";
import { backendRequest, backendSessionState, backendUploadFile, fetchRemoteAsset, invokeHost, resetBackendSession } from "./bridge";
import type { BackendRequest, UploadFileRequest } from "./bridge";
import { answerProblems } from "../testing/bridgeContract";
import { contractCases, errorMatches, withOrigin } from "../testing/bridgeContractCases";
import type { ContractCase } from "../testing/bridgeContractCases";
import { callAction, fetchSitePage } from "./actionClient";
import { installFakeBridge, jsonResponse, response } from "../testing/fakeBridge";
import type { FakeBridge } from "../testing/fakeBridge";

const origin = "https://exchange.localhost:8443";
let fake: FakeBridge | undefined;

afterEach(() => fake?.uninstall());

// The page's wrapper for each command, called with the case's arguments.
function callPage(item: ContractCase): Promise<unknown> {
  const args = item.args;
  switch (item.command) {
    case "backend_request":
      return backendRequest(args.request as BackendRequest);
    case "backend_upload_file":
      return backendUploadFile(args.request as UploadFileRequest);
    case "fetch_remote_asset":
      return fetchRemoteAsset(args.url as string);
    case "backend_session_state":
      return backendSessionState();
    case "reset_backend_session":
      return resetBackendSession().then(() => null);
    default:
      return invokeHost(item.command, args);
  }
}

describe("the contract table through the page's fake bridge", () => {
  it.each(contractCases.map((item) => [item.name, withOrigin(item, origin)] as const))("%s", async (_name, item) => {
    // The host rejects with its error text as a string, as the bridge does.
    fake = installFakeBridge((cmd, args) => {
      expect([cmd, args]).toEqual([item.command, item.args]);
      return item.error === undefined ? item.answer : Promise.reject(item.error.replace("…", "connection reset"));
    });
    if (item.error !== undefined) {
      const failure = await callPage(item).then(
        () => null,
        (error: unknown) => error,
      );
      expect(failure).toBeInstanceOf(Error);
      expect(errorMatches(item.error, (failure as Error).message)).toBe(true);
    } else {
      if (item.command !== "unknown_command") expect(answerProblems(item.command, item.answer)).toEqual([]);
      expect(await callPage(item)).toEqual(item.answer);
    }
  });
});

describe("the fake bridge keeps to the contract", () => {
  it.each([
    ["an HTML page", response("<p>x</p>")],
    ["a JSON answer", jsonResponse({ status: "success" })],
    ["a refusal", response("no", 403)],
    ["an answer without a Content-Type", response("x", 200, `${origin}/`, null)],
  ])("%s", (_name, answer) => {
    expect(answerProblems("backend_request", answer)).toEqual([]);
  });

  it.each([
    ["a missing field", { status: 200, ok: true, finalUrl: "/", body: "" }, "backend_request.contentType is absent"],
    [
      "an undefined Content-Type",
      { status: 200, ok: true, finalUrl: "/", contentType: undefined, body: "" },
      "backend_request.contentType must be a text or null, got undefined",
    ],
    [
      "ok that contradicts the status",
      { status: 500, ok: true, finalUrl: "/", contentType: null, body: "" },
      "backend_request.ok must say whether 500 is 2xx",
    ],
    [
      "an extra field",
      { status: 200, ok: true, finalUrl: "/", contentType: null, body: "", headers: {} },
      "backend_request.headers is not part of the answer",
    ],
  ])("refuses a scripted answer with %s", async (_name, answer, problem) => {
    fake = installFakeBridge(() => answer);
    await expect(backendRequest({ method: "GET", url: "/zh/" })).rejects.toThrow(problem);
  });
});

describe("the session state's notice", () => {
  it.each([
    ["absent", { hasCookies: true }, []],
    ["a text", { hasCookies: false, notice: "说明" }, []],
    ["not a text", { hasCookies: false, notice: 1 }, ["backend_session_state.notice must be a text, got 1"]],
  ])("%s", (_name, answer, problems) => {
    expect(answerProblems("backend_session_state", answer)).toEqual(problems);
  });
});

describe("answers without a Content-Type", () => {
  it("still serve pages and actions", async () => {
    fake = installFakeBridge((_cmd, args) => {
      const url = (args.request as BackendRequest).url;
      return url.startsWith("/zh/")
        ? response("<html>page</html>", 200, `${origin}/zh/`, null)
        : response('{"status":"success"}', 200, origin, null);
    });
    expect(await fetchSitePage("/zh/")).toBe("<html>page</html>");
    expect(await callAction({ yid: "y1", ynd: "0" }, "loginform")).toEqual({
      status: "success",
    });
  });
});
