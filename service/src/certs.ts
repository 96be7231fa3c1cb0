// The local certificate authority and the server certificate for the service host names, made
// with the openssl command line on first start and kept in the data folder. The authority is
// name-constrained to those names and the loopback addresses: its key is a plain file, and
// whoever reads it must not be able to sign for any other site.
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

/** The authority's nameConstraints extension: the given DNS names (and their subdomains), 127.0.0.1 and ::1. */
function caNameConstraints(dnsNames: string[]): string {
  const permitted = [
    ...dnsNames.map((name) => `permitted;DNS:${name}`),
    "permitted;IP:127.0.0.1/255.255.255.255",
    "permitted;IP:::1/ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
  ];
  return `nameConstraints=critical,${permitted.join(",")}`;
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
  const caNamesFile = join(dir, "ca.names");
  const constraints = caNameConstraints(names.split(","));

  // An authority from before the constraints (or for other names) is replaced, and with it the
  // server certificate it signed.
  const caCurrent = existsSync(caNamesFile) ? readFileSync(caNamesFile, "utf8") : "";
  const newCa = !existsSync(caKey) || !existsSync(caFile) || caCurrent !== constraints;
  if (newCa) {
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
        "-addext",
        constraints,
      ],
      dir,
    );
    chmodSync(caKey, 0o600);
    writeFileSync(caNamesFile, constraints);
  }
  const current = existsSync(namesFile) ? readFileSync(namesFile, "utf8") : "";
  if (newCa || !existsSync(serverKey) || !existsSync(serverCert) || current !== names) {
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
