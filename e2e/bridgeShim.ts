// The init script that stands in for the host's injected globals: every host call goes to
// the static server, which forwards it to the bridge server.
import { invokePath } from "./staticServer";

export function bridgeShimScript(): string {
  return `(() => {
  window.__KORVEL_HOST__ = true;
  window.__KORVEL_BRIDGE__ = {
    invoke(cmd, args = {}, _options) {
      return fetch(${JSON.stringify(invokePath)}, {
        method: "POST",
        headers: { "content-type": "application/json" },
        body: JSON.stringify({ cmd, args }),
      })
        .then((res) => res.json())
        .then((answer) => (answer && answer.ok ? answer.value : Promise.reject(String(answer && answer.error))));
    },
  };
})();`;
}
