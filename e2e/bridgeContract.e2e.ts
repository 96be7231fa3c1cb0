// The contract table through the real bridge server and the local service: every answer keeps
// to its record, the fixed answers and error texts are exactly those the page's fake gives.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { answerProblems } from "../ui/testing/bridgeContract";
import { contractCases, errorMatches, withOrigin } from "../ui/testing/bridgeContractCases";
import { startHarness } from "./harness";
import type { Harness } from "./harness";
import { invokePath } from "./staticServer";

let harness: Harness;

before(async () => {
  harness = await startHarness();
});

after(async () => {
  await harness?.close();
});

async function invoke(cmd: string, args: Record<string, unknown>): Promise<{ ok: boolean; value?: unknown; error?: string }> {
  const res = await fetch(new URL(invokePath, harness.pageUrl), {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ cmd, args }),
  });
  return (await res.json()) as { ok: boolean; value?: unknown; error?: string };
}

for (const raw of contractCases) {
  test(raw.name, async () => {
    const item = withOrigin(raw, harness.service.origin);
    if (item.fault) {
      const form: Record<string, string> = { times: "1" };
      for (const [key, value] of Object.entries(item.fault)) form[key] = String(value);
      await harness.service.call("faults", "POST", form);
    }
    const answer = await invoke(item.command, item.args);
    if (item.error !== undefined) {
      assert.equal(answer.ok, false, `expected a failure, got ${JSON.stringify(answer.value)}`);
      assert.ok(
        errorMatches(item.error, answer.error!),
        `error text ${JSON.stringify(answer.error)} does not match ${JSON.stringify(item.error)}`,
      );
    } else {
      assert.equal(answer.ok, true, `expected an answer, got the error ${answer.error}`);
      if (item.command !== "unknown_command") assert.deepEqual(answerProblems(item.command, answer.value), []);
      assert.deepEqual(answer.value, item.answer);
    }
  });
}
