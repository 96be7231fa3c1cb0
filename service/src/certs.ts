// The local certificate authority and the server certificate for the service host names, made
// with the openssl command line on first start and kept in the data folder.
import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

export interface Certificates {
  caFile: string;
  key: Buffer;
  cert: Buffer;
  ca: Buffer;
}

function openssl(args: string[], cwd: string): void {
  execFileSync("openssl", args, { cwd, stdio: ["ignore", "ignore", "pipe"] });
}

export function ensureCertificates(dataDir: string, hostNames: string[]): Certificates {
  const dir = join(dataDir, "tls");
  mkdirSync(dir, { recursive: true, mode: 0o700 });
  const caKey = join(dir, "ca.key");
  const caFile = join(dataDir, "ca.pem");
  const serverKey = join(dir, "server.key");
  const serverCert = join(dir, "server.pem");
  const namesFile = join(dir, "server.names");
  const names = [...new Set([...hostNames, "localhost"])].sort().join(",");

  if (!existsSync(caKey) || !existsSync(caFile)) {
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
        caKey,
        "-out",
        caFile,
        "-days",
        "3650",
        "-subj",
        "/O=Korvel/CN=Korvel Local Service CA",
        "-addext",
        "basicConstraints=critical,CA:TRUE",
        "-addext",
        "keyUsage=critical,keyCertSign,cRLSign",
      ],
      dir,
    );
    chmodSync(caKey, 0o600);
  }
  const current = existsSync(namesFile) ? readFileSync(namesFile, "utf8") : "";
  if (!existsSync(serverKey) || !existsSync(serverCert) || current !== names) {
    const csr = join(dir, "server.csr");
    const ext = join(dir, "server.ext");
    const san = names
      .split(",")
      .map((n) => `DNS:${n}`)
      .concat("IP:127.0.0.1", "IP:::1")
      .join(",");
    writeFileSync(
      ext,
      `subjectAltName=${san}\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n`,
    );
    openssl(
      [
        "req",
        "-newkey",
        "ec",
        "-pkeyopt",
        "ec_paramgen_curve:prime256v1",
        "-nodes",
        "-keyout",
        serverKey,
        "-out",
        csr,
        "-subj",
        `/O=Korvel/CN=${hostNames[0]}`,
      ],
      dir,
    );
    openssl(
      [
        "x509",
        "-req",
        "-in",
        csr,
        "-CA",
        caFile,
        "-CAkey",
        caKey,
        "-CAcreateserial",
        "-CAserial",
        join(dir, "ca.srl"),
        "-out",
        serverCert,
        "-days",
        "825",
        "-sha256",
        "-extfile",
        ext,
      ],
      dir,
    );
    chmodSync(serverKey, 0o600);
    writeFileSync(namesFile, names);
  }
  return { caFile, key: readFileSync(serverKey), cert: readFileSync(serverCert), ca: readFileSync(caFile) };
}
