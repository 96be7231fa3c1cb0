import { CheckCircle2, LoaderCircle, User } from "lucide-react";
import { InlineConfirm } from "../core/InlineConfirm";
import { SyncStrip } from "../core/SyncStrip";
import { TextField } from "../core/formFields";
import type { SyncState } from "../core/messages";
import type { ProfileFieldName } from "./accountPage";
import type { PendingConfirm } from "./accountTypes";
import type { ProfileController } from "./useProfileController";

export interface ProfilePanelProps {
  profile: ProfileController;
  accountSyncState: SyncState;
  accountSyncMessage: string;
  onSync: () => void;
  isBusy: boolean;
  pendingConfirm: PendingConfirm;
  setPendingConfirm: (value: PendingConfirm) => void;
}

export function ProfilePanel(props: ProfilePanelProps) {
  const { profile, isBusy } = props;
  const field = (name: ProfileFieldName, label: string) => {
    const disabled = profile.accountFields.some((descriptor) => descriptor.name === name && descriptor.disabled);
    return (
      <TextField
        name={name}
        label={disabled ? `${label}（只读）` : label}
        value={profile.profileForm[name]}
        disabled={disabled}
        error={profile.profileErrors[name]}
        onChange={(value) => profile.updateProfileField(name, value)}
      />
    );
  };
  return (
    <section className="form-card">
      <div className="section-title">
        <User size={18} aria-hidden="true" />
        <div>
          <small>Personal account</small>
          <strong>KYC 前置资料</strong>
        </div>
      </div>
      <SyncStrip
        state={props.accountSyncState}
        message={props.accountSyncMessage}
        titles={{ loaded: "资料已同步", loading: "正在同步", idle: "等待同步", error: "同步失败" }}
        onSync={props.onSync}
      />
      {field("login", "登录名")}
      <div className="two-col">
        {field("last_name", "姓")}
        {field("first_name", "名")}
      </div>
      {field("second_name", "Middle name")}
      <div className="two-col">
        {field("user_phone", "手机号")}
        {field("user_telegram", "Telegram")}
      </div>
      {field("user_passport", "证件号")}
      {props.pendingConfirm === "profile" ? (
        <InlineConfirm
          label="确认保存资料"
          outcomeOrigin="accountform"
          eyebrow="Confirm profile"
          title="确认保存 KYC 前置资料"
          message="姓名和证件号会用于身份认证。请确认与证件一致，保存后再继续上传 KYC 文件。"
          confirmIcon={<CheckCircle2 size={17} aria-hidden="true" />}
          isBusy={isBusy}
          onCancel={() => props.setPendingConfirm(null)}
          onConfirm={() => void profile.handleConfirmSaveAccountProfile()}
        />
      ) : null}
      <button type="button" className="primary-action" disabled={isBusy} onClick={profile.handleSaveAccountProfile}>
        {isBusy ? <LoaderCircle size={17} className="spin" aria-hidden="true" /> : null}
        保存资料
      </button>
    </section>
  );
}
