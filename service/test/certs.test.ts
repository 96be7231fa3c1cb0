import { afterAll, describe, expect, it } from "vitest";
import { execFileSync, spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { ensureCertificates } from "../src/certs";

const dir = mkdtempSync(join(tmpdir(), "korvel-service-certs-"));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

const hosts = ["exchange.localhost", "zentiro.localhost", "www.zentiro.localhost"];
const openssl = (args: string[], cwd: string) => execFileSync("openssl", args, { cwd, stdio: ["ignore", "pipe", "pipe"] });

/** Signs a server certificate for `san` with the data folder's CA key, as anyone holding the key could. */
function signWithCaKey(dataDir: string, san: string): string {
  const work = mkdtempSync(join(dir, "leaf-"));
  writeFileSync(join(work, "ext"), `subjectAltName=${san}\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n`);
  openssl(
    [
      "req",
      "-newkey",
      "ec",
      "-pkeyopt",
      "ec_paramgen_curve:prime256v1",
      "-nodes",
      "-keyout",
      "k.pem",
      "-out",
      "r.csr",
      "-subj",
      "/CN=leaf",
    ],
    work,
  );
  openssl(
    ["x509", "-req", "-in", "r.csr", "-CA", join(dataDir, "ca.pem"), "-CAkey", join(dataDir, "tls/ca.key"), "-CAcreateserial"].concat([
      "-CAserial",
      join(work, "srl"),
      "-out",
      "leaf.pem",
      "-days",
      "2",
      "-extfile",
      "ext",
    ]),
    work,
  );
  return join(work, "leaf.pem");
}

function verifies(dataDir: string, leaf: string): boolean {
  return spawnSync("openssl", ["verify", "-CAfile", join(dataDir, "ca.pem"), leaf]).status === 0;
}

describe("the local CA", () => {
  it("signs for the service's names and the loopback addresses only, even with its key", () => {
    const data = join(dir, "fresh");
    ensureCertificates(data, hosts);
    expect(verifies(data, join(data, "tls/server.pem"))).toBe(true);
    const cases: [string, boolean][] = [
      ["DNS:exchange.localhost", true],
      ["DNS:localhost", true],
      ["IP:127.0.0.1", true],
      ["IP:::1", true],
      ["DNS:www.example.com", false],
      ["DNS:exchange.localhost.example.com", false],
      ["DNS:exchange.localhost,DNS:bank.example", false],
      ["IP:10.0.0.1", false],
      ["IP:127.0.0.2", false],
    ];
    for (const [san, accepted] of cases) expect([san, verifies(data, signWithCaKey(data, san))]).toEqual([san, accepted]);
  });

  it("replaces an authority made before the constraints, and the server certificate it signed", () => {
    const data = join(dir, "old");
    mkdirSync(join(data, "tls"), { recursive: true });
    openssl(
      [
        "req",
        "-x509",
        "-newkey",
        "ec",
        "-pkeyopt",
        "ec_paramgen_curve:prime256v1",
        "-nodes",
        "-keyout",
        "tls/ca.key",
        "-out",
        "ca.pem",
      ].concat([
        "-days",
        "30",
        "-subj",
        "/CN=Old CA",
        "-addext",
        "basicConstraints=critical,CA:TRUE",
        "-addext",
        "keyUsage=critical,keyCertSign",
      ]),
      data,
    );
    const old = readFileSync(join(data, "ca.pem"));
    expect(verifies(data, signWithCaKey(data, "DNS:www.example.com"))).toBe(true);

    const certs = ensureCertificates(data, hosts);
    expect(certs.ca.equals(old)).toBe(false);
    expect(verifies(data, join(data, "tls/server.pem"))).toBe(true);
    expect(verifies(data, signWithCaKey(data, "DNS:www.example.com"))).toBe(false);
    // Kept from then on.
    expect(ensureCertificates(data, hosts).ca.equals(certs.ca)).toBe(true);
  });
});
