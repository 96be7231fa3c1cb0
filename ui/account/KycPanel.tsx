import {
  AlertTriangle,
  BadgeCheck,
  Camera,
  CheckCircle2,
  Clock,
  FileText,
  ImagePlus,
  LoaderCircle,
  RefreshCw,
  ShieldCheck,
  Trash2,
  Upload,
  User,
} from "lucide-react";
import type { ReactNode } from "react";
import { FormOutcome } from "../core/NoticeBanner";
import { RemoteImage } from "../core/RemoteImage";
import { SyncStrip } from "../core/SyncStrip";
import { TextField } from "../core/formFields";
import { statusTone } from "../core/messages";
import type { KycSlotKey } from "./kycPage";
import { kycSubmitOrigin } from "./useKycController";
import type { KycController } from "./useKycController";

const slotCards: [KycSlotKey, string, ReactNode][] = [
  ["passport", "护照扫描/照片", <ImagePlus key="p" size={18} aria-hidden="true" />],
  ["selfie", "手持护照照片", <Camera key="s" size={18} aria-hidden="true" />],
];

function nextActionIcon(kyc: KycController): ReactNode {
  switch (kyc.kycOverview.nextAction) {
    case "submit":
      return kyc.isKycSubmitting ? (
        <LoaderCircle size={16} className="spin" aria-hidden="true" />
      ) : (
        <ShieldCheck size={16} aria-hidden="true" />
      );
    case "profile":
      return <User size={16} aria-hidden="true" />;
    case "passport":
    case "selfie":
      return <ImagePlus size={16} aria-hidden="true" />;
    default:
      return <RefreshCw size={16} aria-hidden="true" />;
  }
}

function UploadCard({ kyc, slot, label, icon }: { kyc: KycController; slot: KycSlotKey; label: string; icon: ReactNode }) {
  const upload = kyc.kycUploads[slot];
  const pageSlot = kyc.kycPage?.slots[slot];
  const error = kyc.kycErrors[slot];
  const busy = upload.state === "uploading" || upload.state === "deleting";
  const uploaded = upload.state === "uploaded";
  const knownDeleteId = Boolean(upload.uploadedId ?? pageSlot?.deleteId);
  const canUpload = Boolean(upload.filePath) && !busy && !uploaded;
  const canDelete = !busy && (Boolean(upload.filePath) || uploaded || knownDeleteId);
  const classes = ["upload-card", upload.state, error ? "invalid" : ""].filter(Boolean).join(" ");
  return (
    <section className={classes} aria-label={label}>
      <div className="upload-card-title">
        {icon}
        <div>
          <strong>{pageSlot?.title || label}</strong>
          <small>{upload.message}</small>
        </div>
      </div>
      {error ? <span className="field-error">{error}</span> : null}
      {pageSlot?.sampleImage ? <RemoteImage className="upload-sample" src={pageSlot.sampleImage} alt="认证照片示例" /> : null}
      {pageSlot?.description ? <p className="form-hint">{pageSlot.description}</p> : null}
      <div className="upload-actions">
        <button type="button" className="ghost-button" onClick={() => void kyc.handleKycNativePick(slot)}>
          <ImagePlus size={16} aria-hidden="true" />
          选择图片
        </button>
        <button type="button" className="ghost-button" onClick={() => void kyc.handleKycCapture(slot)}>
          <Camera size={16} aria-hidden="true" />
          拍照
        </button>
        <button type="button" className="ghost-button" disabled={!canUpload} onClick={() => void kyc.handleKycUpload(slot)}>
          {upload.state === "uploading" ? (
            <LoaderCircle size={16} className="spin" aria-hidden="true" />
          ) : (
            <Upload size={16} aria-hidden="true" />
          )}
          {upload.state === "uploading" ? "上传中" : uploaded ? "已上传" : "上传"}
        </button>
        <button type="button" className="ghost-button danger-ghost" disabled={!canDelete} onClick={() => void kyc.handleKycDelete(slot)}>
          {upload.state === "deleting" ? (
            <LoaderCircle size={16} className="spin" aria-hidden="true" />
          ) : (
            <Trash2 size={16} aria-hidden="true" />
          )}
          {upload.state === "deleting" ? "删除中" : uploaded || knownDeleteId ? "删除" : "清除"}
        </button>
      </div>
    </section>
  );
}

export function KycPanel({ kyc }: { kyc: KycController }) {
  const overview = kyc.kycOverview;
  const requests = kyc.kycPage?.requests ?? [];
  const stageIcon = (state: string) =>
    state === "complete" ? (
      <CheckCircle2 size={16} aria-hidden="true" />
    ) : state === "danger" ? (
      <AlertTriangle size={16} aria-hidden="true" />
    ) : state === "active" ? (
      <Clock size={16} aria-hidden="true" />
    ) : (
      <span className="stage-dot" aria-hidden="true" />
    );
  return (
    <section className="form-card">
      <div className="section-title">
        <BadgeCheck size={18} aria-hidden="true" />
        <div>
          <small>Verification</small>
          <strong>身份认证</strong>
        </div>
      </div>
      <SyncStrip
        state={kyc.kycPageState}
        message={kyc.kycPageMessage}
        titles={{ loaded: "认证页已同步", loading: "正在读取认证页", idle: "等待同步", error: "认证页读取失败" }}
        onSync={() => void kyc.handleRefreshKycPage()}
      />
      <section className={`kyc-overview ${overview.tone}`}>
        <div className="kyc-overview-head">
          <div className="status-icon">
            {overview.tone === "danger" ? (
              <AlertTriangle size={18} aria-hidden="true" />
            ) : overview.tone === "success" ? (
              <BadgeCheck size={18} aria-hidden="true" />
            ) : (
              <Clock size={18} aria-hidden="true" />
            )}
          </div>
          <div>
            <small>KYC status</small>
            <strong>{overview.title}</strong>
            <p>{overview.detail}</p>
          </div>
          <button
            type="button"
            className="ghost-button"
            disabled={kyc.isKycSubmitting || kyc.kycPageState === "loading"}
            onClick={kyc.handleKycNextAction}
          >
            {nextActionIcon(kyc)}
            {overview.nextActionLabel}
          </button>
        </div>
        <div className="kyc-metrics" role="group" aria-label="认证进度概览">
          <div>
            <span>文件槽</span>
            <strong>{overview.uploadedCount}/2</strong>
          </div>
          <div>
            <span>记录</span>
            <strong>{requests.length}</strong>
          </div>
          <div>
            <span>提交</span>
            <strong>{overview.canSubmit ? "就绪" : "待补"}</strong>
          </div>
        </div>
        <div className="kyc-stage-list" role="group" aria-label="认证步骤">
          {overview.stages.map((stage) => (
            <div key={stage.key} className={stage.state}>
              {stageIcon(stage.state)}
              <span>{stage.label}</span>
              <strong>{stage.detail}</strong>
            </div>
          ))}
        </div>
      </section>
      <section className={`kyc-prereq ${kyc.isKycProfileReady ? "ready" : "missing"}`}>
        <div className="kyc-prereq-head">
          <div>
            <small>Profile check</small>
            <strong>{kyc.isKycProfileReady ? "前置资料已就绪" : "先补全认证前置资料"}</strong>
          </div>
          {kyc.isKycProfileReady ? null : (
            <button type="button" className="ghost-button" onClick={kyc.handleGoToKycProfile}>
              <User size={16} aria-hidden="true" />
              去补资料
            </button>
          )}
        </div>
        {kyc.kycErrors.profile ? <strong className="field-error">{kyc.kycErrors.profile}</strong> : null}
        <div className="kyc-prereq-list">
          {kyc.kycPrerequisites.map((entry) => (
            <div key={entry.key} className={entry.complete ? "complete" : "missing"}>
              {entry.complete ? <CheckCircle2 size={16} aria-hidden="true" /> : <AlertTriangle size={16} aria-hidden="true" />}
              <span>{entry.label}</span>
              <strong>{entry.complete ? (entry.key === "user_passport" ? "已填写" : entry.value) : "缺失"}</strong>
            </div>
          ))}
        </div>
      </section>
      <div className="kyc-steps">
        <div>
          <FileText size={16} aria-hidden="true" />
          先在个人资料中保存姓名与证件号
        </div>
        <div>
          <ImagePlus size={16} aria-hidden="true" />
          上传护照扫描或照片
        </div>
        <div>
          <Camera size={16} aria-hidden="true" />
          上传手持照
        </div>
      </div>
      <TextField
        name="id"
        label="认证记录 ID"
        placeholder="同步后自动填入"
        value={kyc.kycForm.id}
        error={kyc.kycErrors.id}
        onChange={(value) => kyc.updateKycFormField("id", value)}
      />
      <div className="kyc-upload-grid">
        {slotCards.map(([slot, label, icon]) => (
          <UploadCard key={slot} kyc={kyc} slot={slot} label={label} icon={icon} />
        ))}
      </div>
      {kyc.kycPage?.instructions.length ? (
        <section className="kyc-instructions">
          <div className="section-title">
            <FileText size={18} aria-hidden="true" />
            <div>
              <small>认证说明</small>
              <strong>上传要求</strong>
            </div>
          </div>
          {kyc.kycPage.instructions.map((text, index) => (
            <p key={index}>{text}</p>
          ))}
        </section>
      ) : null}
      <section className="kyc-history">
        <div className="section-title split-title">
          <div>
            <small>Request history</small>
            <strong>认证记录</strong>
          </div>
          <small>{requests.length ? `${requests.length} 条` : "暂无"}</small>
        </div>
        {requests.length ? (
          <div className="kyc-history-list">
            {requests.map((request, index) => (
              <div key={`${request.date}-${index}`} className={statusTone(request.status)}>
                <span>{request.date}</span>
                <strong>{request.status}</strong>
              </div>
            ))}
          </div>
        ) : (
          <p className="recent-message">同步认证页后，这里会展示申请记录和审核状态。</p>
        )}
      </section>
      <div className="two-col">
        <TextField
          name="uv1"
          label="Surname"
          value={kyc.kycForm.uv1}
          error={kyc.kycErrors.uv1}
          onChange={(value) => kyc.updateKycFormField("uv1", value)}
        />
        <TextField
          name="uv2"
          label="Name"
          value={kyc.kycForm.uv2}
          error={kyc.kycErrors.uv2}
          onChange={(value) => kyc.updateKycFormField("uv2", value)}
        />
      </div>
      <TextField
        name="uv3"
        label="Middle name"
        placeholder="可选"
        value={kyc.kycForm.uv3}
        onChange={(value) => kyc.updateKycFormField("uv3", value)}
      />
      <button type="button" className="primary-action" disabled={kyc.isKycSubmitting} onClick={() => void kyc.handleSubmitKyc()}>
        {kyc.isKycSubmitting ? (
          <LoaderCircle size={17} className="spin" aria-hidden="true" />
        ) : (
          <ShieldCheck size={17} aria-hidden="true" />
        )}
        提交认证申请
      </button>
      <FormOutcome origin={kycSubmitOrigin} />
    </section>
  );
}
