// The profile panel's controller: the seven fields of the account form, their check, the
// confirmed save through `accountform`, and the values of every accepted account-page sync.
import { useCallback, useRef, useState } from "react";
import { requireText } from "../core/messages";
import type { FieldErrors, SyncState } from "../core/messages";
import { profileFieldNames } from "./accountPage";
import type { AccountFieldDescriptor, AccountPage, AccountProfile, ProfileFieldName } from "./accountPage";
import { gateAction } from "./accountTypes";
import { sendConfirmedSave } from "./confirmedSave";
import type { PendingConfirm, RequireAuthenticated, RunAction, ShowNotice, WithdrawNotice } from "./accountTypes";
import { useFieldCheckNotice } from "./useFieldCheckNotice";

const emptyProfileForm: Readonly<AccountProfile> = Object.freeze(
  Object.fromEntries(profileFieldNames.map((name) => [name, ""])) as AccountProfile,
);

const profileAliases: Record<string, ProfileFieldName> = {
  lastname: "last_name",
  surname: "last_name",
  firstname: "first_name",
  name: "first_name",
  middlename: "second_name",
  passport: "user_passport",
  document: "user_passport",
};

const profileNotReadNotice = "请先同步账户资料，读取到全部资料字段后再保存。";
const signedOutMessage = "退出后已清空本地账户资料，请重新登录后同步。";

/** Saving sends all seven fields: only a page read that offered every one of them may be saved over. */
function profileSaveAllowed(syncState: SyncState, fields: readonly AccountFieldDescriptor[]): boolean {
  return syncState === "loaded" && profileFieldNames.every((name) => fields.some((field) => field.name === name && field.present));
}

function validateProfile(form: AccountProfile): FieldErrors {
  const errors: FieldErrors = {};
  const checks: [ProfileFieldName, string][] = [
    ["last_name", "姓"],
    ["first_name", "名"],
    ["user_passport", "证件号"],
  ];
  for (const [name, label] of checks) {
    const message = requireText(form[name], label);
    if (message) errors[name] = message;
  }
  return errors;
}

export interface ProfileControllerDeps {
  setPendingConfirm: (value: PendingConfirm) => void;
  showNotice: ShowNotice;
  withdrawNotice: WithdrawNotice;
  /** The profile panel is on screen. */
  inView: boolean;
  runAction: RunAction;
  requireAuthenticatedForAction: RequireAuthenticated;
  accountSyncState: SyncState;
  handleRefreshAccountPage: () => Promise<boolean>;
  resetAccountSync: (message: string) => void;
}

export function useProfileController(deps: ProfileControllerDeps) {
  const depsRef = useRef(deps);
  depsRef.current = deps;
  const [profileForm, setProfileForm] = useState<AccountProfile>(emptyProfileForm);
  const [profileErrors, setProfileErrors] = useState<FieldErrors>({});
  const [accountFields, setAccountFields] = useState<AccountFieldDescriptor[]>([]);
  const formRef = useRef(profileForm);
  formRef.current = profileForm;
  const fieldsRef = useRef(accountFields);
  fieldsRef.current = accountFields;
  const showCheckNotice = useFieldCheckNotice(profileErrors, deps.inView, deps.showNotice, deps.withdrawNotice);

  const onAccountPageSynced = useCallback((page: AccountPage) => {
    const form = { ...emptyProfileForm, ...page.profile };
    formRef.current = form;
    fieldsRef.current = page.fields;
    setProfileForm(form);
    setAccountFields(page.fields);
    setProfileErrors({});
  }, []);

  const updateProfileField = useCallback((name: ProfileFieldName, value: string) => {
    setProfileForm((form) => ({ ...form, [name]: value }));
    setProfileErrors((errors) => {
      if (!(name in errors)) return errors;
      const next = { ...errors };
      delete next[name];
      return next;
    });
  }, []);

  const gate = (label: string) => depsRef.current.requireAuthenticatedForAction(gateAction(label, "profile"));

  const saveAllowed = (): boolean => {
    if (profileSaveAllowed(depsRef.current.accountSyncState, fieldsRef.current)) return true;
    depsRef.current.showNotice({ tone: "info", text: profileNotReadNotice });
    return false;
  };

  const handleSaveAccountProfile = useCallback(() => {
    if (!gate("保存 KYC 前置资料")) return;
    if (!saveAllowed()) return;
    const errors = validateProfile(formRef.current);
    setProfileErrors(errors);
    if (Object.keys(errors).length) {
      showCheckNotice("请先修正 KYC 前置资料高亮字段。");
      return;
    }
    depsRef.current.setPendingConfirm("profile");
  }, [showCheckNotice]);

  const handleConfirmSaveAccountProfile = useCallback(async () => {
    if (!gate("保存 KYC 前置资料")) return;
    if (!saveAllowed()) return;
    const { runAction, showNotice, setPendingConfirm, handleRefreshAccountPage } = depsRef.current;
    const form = formRef.current;
    const saved = await sendConfirmedSave({
      runAction,
      showNotice,
      action: "accountform",
      body: Object.fromEntries(profileFieldNames.map((name) => [name, form[name]])),
      successText: "资料已保存",
      fields: profileFieldNames,
      aliases: profileAliases,
      fieldErrorText: "请检查资料字段。",
      setErrors: setProfileErrors,
    });
    if (!saved) return;
    setProfileErrors({});
    setPendingConfirm(null);
    await handleRefreshAccountPage();
  }, []);

  const resetProfileState = useCallback(() => {
    formRef.current = emptyProfileForm;
    fieldsRef.current = [];
    setProfileForm(emptyProfileForm);
    setProfileErrors({});
    setAccountFields([]);
    depsRef.current.resetAccountSync(signedOutMessage);
  }, []);

  return {
    profileForm,
    profileErrors,
    accountFields,
    onAccountPageSynced,
    updateProfileField,
    handleSaveAccountProfile,
    handleConfirmSaveAccountProfile,
    resetProfileState,
  };
}

export type ProfileController = ReturnType<typeof useProfileController>;
