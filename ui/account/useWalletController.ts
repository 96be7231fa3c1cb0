// The wallets panel's controller: reads the wallets page, adds a payment account through
// `userwalletsform`, and runs the two-step verification of one account.
import { useCallback, useMemo, useRef, useState } from "react";
import { callAction } from "../core/actionClient";
import { isHostAvailable } from "../core/bridge";
import { errorMessage, mapFieldErrors, requireText, statusTextOr, walletFieldAliases } from "../core/messages";
import type { ActionAnswer, FieldErrors } from "../core/messages";
import { readSitePage, usePageSyncState } from "../core/pageSync";
import { getSiteSession } from "../core/siteSession";
import { gateAction } from "./accountTypes";
import type { RequireAuthenticated, RunAction, ShowNotice } from "./accountTypes";
import { initialWalletPage, parseWalletVerifyDialog, parseWalletsPage, walletGroups, walletStats } from "./walletsPage";
import type { WalletFilter, WalletPage, WalletVerifyDialog } from "./walletsPage";

/** "unsent": the confirmation got no answer (a dropped connection, a failing service), which is no refusal. */
export type WalletVerifyState = "idle" | "loading" | "ready" | "verifying" | "error" | "unsent";

export interface WalletForm {
  currency_id: string;
  account: string;
}

const emptyWalletForm: WalletForm = { currency_id: "", account: "" };
const walletAliases: Record<string, keyof WalletForm> = walletFieldAliases;

const initialWalletMessage = "同步后可更新钱包列表。";

export interface WalletControllerDeps {
  walletFilter: WalletFilter;
  showNotice: ShowNotice;
  runAction: RunAction;
  requireAuthenticatedForAction: RequireAuthenticated;
}

export function useWalletController(deps: WalletControllerDeps) {
  const depsRef = useRef(deps);
  depsRef.current = deps;
  const [walletPage, setWalletPage] = useState<WalletPage>(initialWalletPage);
  const [walletForm, setWalletForm] = useState<WalletForm>(emptyWalletForm);
  const [walletErrors, setWalletErrors] = useState<FieldErrors>({});
  const [walletVerifyDialog, setWalletVerifyDialog] = useState<WalletVerifyDialog | null>(null);
  const [walletVerifyState, setWalletVerifyStateValue] = useState<WalletVerifyState>("idle");
  const [walletVerifyMessage, setWalletVerifyMessage] = useState("");
  const [isWalletSaving, setIsWalletSaving] = useState(false);
  const sync = usePageSyncState(initialWalletMessage);
  const { setSync, gate } = sync;
  const pageRef = useRef(walletPage);
  pageRef.current = walletPage;
  const formRef = useRef(walletForm);
  formRef.current = walletForm;
  const dialogRef = useRef(walletVerifyDialog);
  dialogRef.current = walletVerifyDialog;
  // Read by the handlers before a render has caught up, so a second press during a call is seen.
  const savingRef = useRef(false);
  const verifyStateRef = useRef<WalletVerifyState>("idle");
  const setWalletVerifyState = useCallback((state: WalletVerifyState) => {
    verifyStateRef.current = state;
    setWalletVerifyStateValue(state);
  }, []);

  const requireAuth = (label: string, allowUnknown = false) =>
    depsRef.current.requireAuthenticatedForAction(gateAction(label, "wallets"), { allowUnknown });

  const handleRefreshWalletsPage = useCallback(async () => {
    if (!requireAuth("同步钱包列表", true)) return;
    if (!isHostAvailable()) {
      setSync("idle", "当前环境暂不能同步钱包列表。");
      return;
    }
    const isCurrent = gate.begin();
    setSync("loading");
    try {
      const page = parseWalletsPage(await readSitePage("/userwallets/", "钱包页面加载失败"));
      if (!isCurrent()) return;
      pageRef.current = page;
      setWalletPage(page);
      setWalletForm((form) => ({ ...form, currency_id: form.currency_id || (page.options[0]?.value ?? "") }));
      setWalletErrors({});
      setSync("loaded", page.wallets.length ? `已同步 ${page.wallets.length} 个钱包账号` : page.emptyText);
    } catch (error) {
      if (isCurrent()) setSync("error", errorMessage(error));
    }
  }, [gate, setSync]);

  const updateWalletField = useCallback((name: keyof WalletForm, value: string) => {
    setWalletForm((form) => ({ ...form, [name]: value }));
    setWalletErrors((errors) => {
      const next = { ...errors };
      delete next[name];
      return next;
    });
  }, []);

  const handleSaveWallet = useCallback(async () => {
    if (savingRef.current) return;
    if (!requireAuth("添加钱包账号")) return;
    const form = formRef.current;
    const errors: FieldErrors = {};
    const currency = requireText(form.currency_id, "支付系统");
    const account = requireText(form.account, "账号");
    if (currency) errors.currency_id = currency;
    if (account) errors.account = account;
    setWalletErrors(errors);
    if (Object.keys(errors).length) {
      depsRef.current.showNotice({ tone: "error", text: "请先修正钱包高亮字段。" });
      return;
    }
    savingRef.current = true;
    setIsWalletSaving(true);
    try {
      const { runAction, showNotice } = depsRef.current;
      const body = { redir: pageRef.current.redir, currency_id: form.currency_id, account: form.account };
      const answer = await runAction(
        async () => callAction<ActionAnswer>(await getSiteSession(), "userwalletsform", { method: "POST", body }),
        "钱包请求已提交",
      );
      if (!answer) return;
      const fieldErrors = mapFieldErrors(answer, ["currency_id", "account"], walletAliases);
      if (Object.keys(fieldErrors).length) {
        setWalletErrors(fieldErrors);
        showNotice({ tone: "error", text: statusTextOr(answer, "请检查钱包字段。") });
        return;
      }
      if (answer.status === "error") return;
      setWalletErrors({});
      setWalletForm((current) => ({ ...current, account: "" }));
    } finally {
      savingRef.current = false;
      setIsWalletSaving(false);
    }
    await handleRefreshWalletsPage();
  }, [handleRefreshWalletsPage]);

  const handleOpenWalletVerify = useCallback(
    async (id: string | undefined) => {
      if (verifyStateRef.current === "loading" || verifyStateRef.current === "verifying") return;
      if (!requireAuth("验证钱包账号")) return;
      if (!id) {
        depsRef.current.showNotice({ tone: "info", text: "暂未找到该钱包的验证信息，请先同步后再试。" });
        return;
      }
      const redir = pageRef.current.redir;
      if (!isHostAvailable()) {
        setWalletVerifyDialog({
          title: "验证钱包",
          message: "当前环境暂不能读取验证说明，请在客户端中操作。",
          actionId: id,
          redir,
          actionText: "确认验证",
        });
        setWalletVerifyState("ready");
        setWalletVerifyMessage("等待确认");
        return;
      }
      setWalletVerifyState("loading");
      setWalletVerifyMessage("正在读取验证说明");
      setWalletVerifyDialog(null);
      try {
        const answer = await callAction<ActionAnswer>(await getSiteSession(), "info_userwallets", {
          method: "POST",
          body: { id, redir },
        });
        if (answer.status === "error") {
          setWalletVerifyState("error");
          setWalletVerifyMessage(statusTextOr(answer, "钱包验证说明读取失败"));
          return;
        }
        const html = typeof answer.html === "string" ? answer.html : typeof answer.response === "string" ? answer.response : "";
        const dialog = parseWalletVerifyDialog(html, id, redir);
        setWalletVerifyDialog(dialog);
        setWalletVerifyState("ready");
        setWalletVerifyMessage(statusTextOr(answer, dialog.resultText ?? "请确认验证动作"));
      } catch (error) {
        setWalletVerifyState("error");
        setWalletVerifyMessage(errorMessage(error));
      }
    },
    [setWalletVerifyState],
  );

  const handleConfirmWalletVerify = useCallback(async () => {
    if (verifyStateRef.current === "loading" || verifyStateRef.current === "verifying") return;
    if (!requireAuth("确认钱包验证")) return;
    const dialog = dialogRef.current;
    if (!dialog?.actionId) {
      setWalletVerifyState("error");
      setWalletVerifyMessage("缺少钱包验证 ID，无法提交。");
      return;
    }
    setWalletVerifyState("verifying");
    setWalletVerifyMessage(dialog.waitTitle ?? "正在提交验证请求");
    try {
      const answer = await callAction<ActionAnswer>(await getSiteSession(), "accountverify", {
        method: "POST",
        body: { id: dialog.actionId, redir: dialog.redir },
      });
      if (answer.status === "error") {
        setWalletVerifyState("error");
        setWalletVerifyMessage(statusTextOr(answer, "验证失败"));
        return;
      }
      setWalletVerifyState("idle");
      setWalletVerifyDialog(null);
      depsRef.current.showNotice({ tone: "success", text: statusTextOr(answer, "钱包验证已提交") });
      await handleRefreshWalletsPage();
    } catch (error) {
      setWalletVerifyState("unsent");
      setWalletVerifyMessage(errorMessage(error));
    }
  }, [handleRefreshWalletsPage, setWalletVerifyState]);

  const handleCloseWalletVerify = useCallback(() => {
    setWalletVerifyDialog(null);
    setWalletVerifyState("idle");
    setWalletVerifyMessage("");
  }, [setWalletVerifyState]);

  const resetWalletState = useCallback(() => {
    gate.invalidate();
    const page = { ...initialWalletPage, emptyText: "退出后已清空钱包列表" };
    pageRef.current = page;
    setWalletPage(page);
    setSync("idle", "退出后需要重新登录才能同步钱包列表。");
    setWalletForm(emptyWalletForm);
    setWalletErrors({});
    setWalletVerifyDialog(null);
    setWalletVerifyState("idle");
    setWalletVerifyMessage("");
  }, [gate, setSync, setWalletVerifyState]);

  const { walletFilter } = deps;
  const stats = useMemo(() => walletStats(walletPage.wallets), [walletPage.wallets]);
  const groups = useMemo(() => walletGroups(walletPage.wallets, walletFilter), [walletPage.wallets, walletFilter]);

  return {
    walletPage,
    walletSyncState: sync.syncState,
    walletSyncMessage: sync.syncMessage,
    walletForm,
    walletErrors,
    walletVerifyDialog,
    walletVerifyState,
    walletVerifyMessage,
    walletStats: stats,
    walletGroups: groups,
    isWalletSaving,
    updateWalletField,
    handleRefreshWalletsPage,
    handleSaveWallet,
    handleOpenWalletVerify,
    handleConfirmWalletVerify,
    handleCloseWalletVerify,
    resetWalletState,
    setWalletVerifyDialog,
    setWalletVerifyMessage,
    setWalletVerifyState,
  };
}

export type WalletController = ReturnType<typeof useWalletController>;
