import { act, fireEvent, render, screen } from "@testing-library/react";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeBridge, response } from "../testing/fakeBridge";
import type { FakeBridge } from "../testing/fakeBridge";
import { parseAccountPage } from "./accountPage";
import type { AccountPanelKey, RunAction } from "./accountTypes";
import { AccountCentreScreen } from "./AccountCentreScreen";
import { useAccountFeatures } from "./useAccountFeatures";
import type { AccountFeatures } from "./useAccountFeatures";

const fixture = (name: string) => readFileSync(join(__dirname, "fixtures", name), "utf8");
const pages: Record<string, string> = {
  "/zh/userverify/": fixture("userverify.html"),
  "/zh/userwallets/": fixture("userwallets.html"),
  "/zh/security/": fixture("security.html"),
};

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge((_cmd, args) => {
    const url = (args.request as { url: string }).url;
    return pages[url] ? response(pages[url]) : response("", 404);
  });
});
afterEach(() => bridge.uninstall());

const runAction: RunAction = async (operation) => operation();
let features!: AccountFeatures;

function Harness() {
  const [panel, setPanel] = useState<AccountPanelKey>("profile");
  features = useAccountFeatures({
    accountPanel: panel,
    activeTab: "account",
    authState: "authenticated",
    requireAuthenticatedForAction: () => true,
    runAction,
    setAccountPanel: setPanel,
    showNotice: () => {},
    withdrawNotice: () => {},
    accountSync: { accountSyncState: "loaded", handleRefreshAccountPage: async () => true, resetAccountSync: () => {} },
  });
  return (
    <AccountCentreScreen
      features={features}
      accountPanel={panel}
      setAccountPanel={setPanel}
      isBusy={false}
      accountSyncState="loaded"
      accountSyncMessage="已同步账户 alice"
      onSyncAccountPage={() => {}}
      sessionCard={<section className="account-session" />}
    />
  );
}

const tab = (label: string) => screen.getByRole("button", { name: label, pressed: false });

describe("AccountCentreScreen", () => {
  it("shows the profile with a read-only login, and each panel from the tab strip", async () => {
    const { container } = render(<Harness />);
    await act(async () => features.onAccountPageSynced(parseAccountPage(fixture("account.html"))));
    const login = container.querySelector<HTMLInputElement>('input[name="login"]')!;
    expect([login.disabled, login.value]).toEqual([true, "alice"]);
    expect(login.closest("label")?.textContent).toContain("登录名（只读）");
    expect(container.querySelector(".status-strip strong")?.textContent).toBe("资料已同步");

    // The shell's rule starts the first security and wallet syncs; here the test does.
    await act(async () => fireEvent.click(tab("安全")));
    await act(() => features.security.handleRefreshSecurityPage());
    expect(screen.getByRole("checkbox", { name: "登录时发送邮件通知" })).toHaveProperty("checked", true);
    expect(screen.getByRole("checkbox", { name: "允许找回密码" })).toHaveProperty("checked", false);

    await act(async () => fireEvent.click(tab("钱包")));
    await act(() => features.wallet.handleRefreshWalletsPage());
    expect([...container.querySelectorAll(".wallet-summary strong")].map((node) => node.textContent)).toEqual(["4", "2", "2"]);
    expect(container.querySelector(".wallet-row.pending small")?.textContent).toBe("Pending review");
    expect(container.querySelector(".wallet-group-head em")?.textContent).toBe("2/3 已验证");

    await act(async () => fireEvent.click(tab("KYC")));
    // The document number is never shown in clear.
    const prereq = [...container.querySelectorAll(".kyc-prereq-list > div")].map((node) => node.textContent);
    expect(prereq).toEqual(["姓氏Zhang", "名字Wei", "证件号已填写"]);
    const passport = container.querySelector(".upload-card.uploaded")!;
    const labels = [...passport.querySelectorAll(".upload-actions button")].map((button) => [
      button.textContent,
      (button as HTMLButtonElement).disabled,
    ]);
    expect(labels).toEqual([
      ["选择图片", false],
      ["拍照", false],
      ["已上传", true],
      ["删除", false],
    ]);
    expect(container.querySelector(".kyc-overview strong")?.textContent).toBe("认证记录审核中");
    expect(container.querySelector(".kyc-history .split-title > small")?.textContent).toBe("2 条");
  });
});
