// The account scrapers over damaged copies of the pages saved from the local service.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { checkScraper, mutatedAnswer, fitsShape, shapeOf } from "../testing/mutations";
import fc from "fast-check";
import { parseAccountPage } from "./accountPage";
import { parseKycPage, readKycUploadResult } from "./kycPage";
import { parseSecurityPage } from "./securityPage";
import { parseWalletVerifyDialog, parseWalletsPage } from "./walletsPage";

const fixture = (name: string) => readFileSync(join(__dirname, "fixtures", name), "utf8");

describe("account scrapers over damaged pages", () => {
  it.each([
    ["parseAccountPage", parseAccountPage, ["account.html"]],
    ["parseSecurityPage", parseSecurityPage, ["security.html"]],
    ["parseWalletsPage", parseWalletsPage, ["userwallets.html", "userwallets-empty.html"]],
    ["parseWalletVerifyDialog", (html: string) => parseWalletVerifyDialog(html, "1", "/fallback/"), ["info_userwallets.html"]],
    ["parseKycPage", parseKycPage, ["userverify.html", "userverify-empty.html"]],
  ] as const)("%s keeps its record and lets no markup through", (_name, parse, names) => {
    checkScraper(parse, names.map(fixture), 40);
  });

  it("readKycUploadResult reads any answer as an upload result", () => {
    const shape = shapeOf({ uploaded: true, uploadedText: "", deleteId: "" });
    const seed = { status: "success", id: 7, status_text: "已上传", html: '<div class="ustbl_res" data-id="7">passport.jpg</div>' };
    fc.assert(
      fc.property(mutatedAnswer(seed), (answer) => {
        const result = readKycUploadResult(answer);
        expect(fitsShape(result, shape)).toBe(true);
        expect(result.uploadedText).not.toMatch(/<img|<script|<a /i);
      }),
      { numRuns: 1000 },
    );
  });
});
