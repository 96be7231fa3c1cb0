import { KeyRound, ShieldCheck } from "lucide-react";
import { InlineConfirm } from "../core/InlineConfirm";
import { SyncStrip } from "../core/SyncStrip";
import { TextField } from "../core/formFields";
import type { PendingConfirm } from "./accountTypes";
import type { SecurityFieldName, SecuritySwitchName } from "./securityPage";
import type { SecurityController } from "./useSecurityController";

export interface SecurityPanelProps {
  security: SecurityController;
  isBusy: boolean;
  pendingConfirm: PendingConfirm;
  setPendingConfirm: (value: PendingConfirm) => void;
}

const switches: [SecuritySwitchName, string][] = [
  ["sec_lostpass", "Recover password"],
  ["alogs_email", "登录邮件通知"],
  ["email_login", "邮箱 PIN 双因素"],
];

export function SecurityPanel(props: SecurityPanelProps) {
  const { security, isBusy } = props;
  const caption = (name: SecurityFieldName, fallback: string) => {
    const label = security.securityFields.find((field) => field.name === name)?.label;
    return label && label !== name ? label : fallback;
  };
  return (
    <section className="form-card">
      <div className="section-title">
        <KeyRound size={18} aria-hidden="true" />
        <div>
          <small>Security</small>
          <strong>登录与找回保护</strong>
        </div>
      </div>
      <SyncStrip
        state={security.securitySyncState}
        message={security.securitySyncMessage}
        titles={{ loaded: "安全设置已同步", loading: "正在同步", idle: "等待同步" }}
        onSync={() => void security.handleRefreshSecurityPage()}
      />
      <div className="two-col">
        <TextField
          name="pass"
          type="password"
          label={caption("pass", "New password")}
          placeholder="不修改则留空"
          autoComplete="new-password"
          value={security.securityForm.pass}
          error={security.securityErrors.pass}
          onChange={(value) => security.updateSecurityField("pass", value)}
        />
        <TextField
          name="pass2"
          type="password"
          label={caption("pass2", "Repeat password")}
          placeholder="再次输入"
          autoComplete="new-password"
          value={security.securityForm.pass2}
          error={security.securityErrors.pass2}
          onChange={(value) => security.updateSecurityField("pass2", value)}
        />
      </div>
      <div className="settings-list">
        {switches.map(([name, fallback]) => {
          const error = security.securityErrors[name];
          return (
            <div key={name} className={error ? "switch-field invalid" : "switch-field"}>
              <label className="switch-line">
                <span>{caption(name, fallback)}</span>
                <input
                  type="checkbox"
                  name={name}
                  checked={security.securityForm[name]}
                  aria-invalid={error ? true : undefined}
                  onChange={(event) => security.updateSecurityField(name, event.target.checked)}
                />
              </label>
              {error ? <span className="field-error">{error}</span> : null}
            </div>
          );
        })}
      </div>
      <TextField
        name="enable_ips"
        multiline
        label={caption("enable_ips", "Allowed IP address")}
        placeholder="每行一个 IP，留空表示不限制"
        value={security.securityForm.enable_ips}
        error={security.securityErrors.enable_ips}
        onChange={(value) => security.updateSecurityField("enable_ips", value)}
      />
      {props.pendingConfirm === "security" ? (
        <InlineConfirm
          label="确认保存安全设置"
          outcomeOrigin="securityform"
          eyebrow="Confirm security"
          title="确认保存安全设置"
          message="密码、找回密码、登录通知和 IP 限制会影响账号访问。请确认设置无误后再提交。"
          confirmIcon={<ShieldCheck size={17} aria-hidden="true" />}
          isBusy={isBusy}
          onCancel={() => props.setPendingConfirm(null)}
          onConfirm={() => void security.handleConfirmSaveSecuritySettings()}
        />
      ) : null}
      <button type="button" className="primary-action" disabled={isBusy} onClick={security.handleSaveSecuritySettings}>
        保存安全设置
      </button>
    </section>
  );
}
