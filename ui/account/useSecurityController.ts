// The security panel's controller: reads the security page, edits the password pair, the three
// switches and the allowed-IP list, and saves them through `securityform` after a confirmation.
import { useCallback, useRef, useState } from "react";
import { isHostAvailable } from "../core/bridge";
import { errorMessage, validateIpList } from "../core/messages";
import type { FieldErrors, SyncState } from "../core/messages";
import { readSitePage, usePageSyncState } from "../core/pageSync";
import { gateAction } from "./accountTypes";
import { sendConfirmedSave } from "./confirmedSave";
import type { PendingConfirm, RequireAuthenticated, RunAction, ShowNotice } from "./accountTypes";
import { initialSecurityForm, parseSecurityPage, securityFieldNames } from "./securityPage";
import type { SecurityFieldDescriptor, SecurityFieldName, SecurityForm } from "./securityPage";

const securityAliases: Record<string, SecurityFieldName> = {
  password: "pass",
  confirm_password: "pass2",
  password_confirm: "pass2",
  pass_confirm: "pass2",
  ips: "enable_ips",
  allowed_ips: "enable_ips",
};

const initialSecurityMessage = "同步后可更新安全设置。";
const securityNotReadNotice = "请先同步安全设置，读取到全部设置后再保存。";

/** A save sends every switch and the IP list: only a page read that offered all of them may be saved over. */
function securitySaveAllowed(syncState: SyncState, fields: readonly SecurityFieldDescriptor[]): boolean {
  return syncState === "loaded" && securityFieldNames.every((name) => fields.some((field) => field.name === name && field.present));
}

function validateSecurity(form: SecurityForm): FieldErrors {
  const errors: FieldErrors = {};
  if ((form.pass !== "" || form.pass2 !== "") && form.pass !== form.pass2) errors.pass2 = "两次输入的新密码不一致。";
  const ips = validateIpList(form.enable_ips);
  if (ips) errors.enable_ips = ips;
  return errors;
}

export interface SecurityControllerDeps {
  setPendingConfirm: (value: PendingConfirm) => void;
  showNotice: ShowNotice;
  runAction: RunAction;
  requireAuthenticatedForAction: RequireAuthenticated;
}

export function useSecurityController(deps: SecurityControllerDeps) {
  const depsRef = useRef(deps);
  depsRef.current = deps;
  const [securityForm, setSecurityForm] = useState<SecurityForm>(initialSecurityForm);
  const [securityErrors, setSecurityErrors] = useState<FieldErrors>({});
  const [securityFields, setSecurityFields] = useState<SecurityFieldDescriptor[]>([]);
  const sync = usePageSyncState(initialSecurityMessage);
  const { setSync, gate, syncStateRef } = sync;
  const formRef = useRef(securityForm);
  formRef.current = securityForm;
  const fieldsRef = useRef(securityFields);
  fieldsRef.current = securityFields;

  const requireAuth = (label: string, allowUnknown = false) =>
    depsRef.current.requireAuthenticatedForAction(gateAction(label, "security"), { allowUnknown });

  const handleRefreshSecurityPage = useCallback(async () => {
    if (!requireAuth("同步安全设置", true)) return;
    if (!isHostAvailable()) {
      setSync("idle", "当前环境暂不能同步安全设置。");
      return;
    }
    const isCurrent = gate.begin();
    setSync("loading");
    try {
      const page = parseSecurityPage(await readSitePage("/security/", "安全设置页面加载失败"));
      if (!isCurrent()) return;
      const form = { ...initialSecurityForm, ...page.settings };
      formRef.current = form;
      fieldsRef.current = page.fields;
      setSecurityFields(page.fields);
      setSecurityForm(form);
      setSecurityErrors({});
      setSync("loaded", "已同步安全开关，密码字段保持为空。");
    } catch (error) {
      if (!isCurrent()) return;
      setSync("error", errorMessage(error));
    }
  }, [gate, setSync]);

  const updateSecurityField = useCallback(<K extends SecurityFieldName>(name: K, value: SecurityForm[K]) => {
    setSecurityForm((form) => ({ ...form, [name]: value }));
    setSecurityErrors((errors) => {
      const next = { ...errors };
      delete next[name];
      if (name === "pass") delete next.pass2;
      return next;
    });
  }, []);

  const saveAllowed = useCallback((): boolean => {
    if (securitySaveAllowed(syncStateRef.current, fieldsRef.current)) return true;
    depsRef.current.showNotice({ tone: "info", text: securityNotReadNotice });
    return false;
  }, [syncStateRef]);

  const handleSaveSecuritySettings = useCallback(() => {
    if (!requireAuth("保存安全设置")) return;
    if (!saveAllowed()) return;
    const errors = validateSecurity(formRef.current);
    setSecurityErrors(errors);
    if (Object.keys(errors).length) {
      depsRef.current.showNotice({ tone: "error", text: "请先修正安全设置高亮字段。" });
      return;
    }
    depsRef.current.setPendingConfirm("security");
  }, [saveAllowed]);

  const handleConfirmSaveSecuritySettings = useCallback(async () => {
    if (!requireAuth("确认保存安全设置")) return;
    if (!saveAllowed()) return;
    const { runAction, showNotice, setPendingConfirm } = depsRef.current;
    const form = formRef.current;
    const saved = await sendConfirmedSave({
      runAction,
      showNotice,
      action: "securityform",
      body: Object.fromEntries(securityFieldNames.map((name) => [name, form[name]])),
      successText: "安全设置已保存",
      fields: securityFieldNames,
      aliases: securityAliases,
      fieldErrorText: "请检查安全设置字段。",
      setErrors: setSecurityErrors,
    });
    if (!saved) return;
    setPendingConfirm(null);
    setSecurityErrors({});
    setSecurityForm((current) => ({ ...current, pass: "", pass2: "" }));
    await handleRefreshSecurityPage();
  }, [handleRefreshSecurityPage, saveAllowed]);

  const resetSecurityState = useCallback(() => {
    gate.invalidate();
    formRef.current = initialSecurityForm;
    fieldsRef.current = [];
    setSync("idle", "退出后需要重新登录才能同步安全设置。");
    setSecurityErrors({});
    setSecurityFields([]);
    setSecurityForm(initialSecurityForm);
  }, [gate, setSync]);

  return {
    securityForm,
    securityErrors,
    securityFields,
    securitySyncState: sync.syncState,
    securitySyncMessage: sync.syncMessage,
    updateSecurityField,
    handleRefreshSecurityPage,
    handleSaveSecuritySettings,
    handleConfirmSaveSecuritySettings,
    resetSecurityState,
  };
}

export type SecurityController = ReturnType<typeof useSecurityController>;
