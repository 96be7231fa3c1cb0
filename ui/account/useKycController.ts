// The identity-verification panel's controller: reads the verification page, picks an image per
// slot in the host's file dialog, uploads and deletes files, submits the request, and derives
// the overview and the approval that unlocks the directions needing it.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { buildActionUrl, callAction } from "../core/actionClient";
import { backendUploadFile, invokeHost, isHostAvailable } from "../core/bridge";
import type { AuthState } from "../core/authMarkers";
import { errorMessage, mapFieldErrors, statusTextOr } from "../core/messages";
import type { ActionAnswer, FieldErrors } from "../core/messages";
import { readSitePage, usePageSyncState } from "../core/pageSync";
import { getSiteSession } from "../core/siteSession";
import type { AccountProfile } from "./accountPage";
import { gateAction } from "./accountTypes";
import type { AccountPanelKey, RequireAuthenticated, RunAction, ShowNotice, WithdrawNotice } from "./accountTypes";
import { useFieldCheckNotice } from "./useFieldCheckNotice";
import {
  buildKycOverview,
  checkKycFileType,
  emptyKycForm,
  initialKycUploads,
  isKycApproved,
  isSlotReady,
  kycIdleMessages,
  kycPrerequisites,
  kycUploadConfig,
  parseKycPage,
  readKycUploadResult,
  slotNumber,
  validateKycSubmission,
} from "./kycPage";
import type { KycForm, KycPage, KycSlotKey, KycSlotUpload } from "./kycPage";

const initialKycMessage = "同步后可更新认证记录。";
const kycDialogCommand = "plugin:dialog|open";
/** The origin of the submit's notices, repeated under its button. */
export const kycSubmitOrigin = "kyc-submit";

function kycDialogOptions() {
  return {
    multiple: false,
    directory: false,
    filters: [{ name: "证件图片", extensions: kycUploadConfig.accept.map((extension) => extension.slice(1)) }],
  };
}

function uploadStatusText(status: number): string {
  if (status === 413) return `文件太大，服务拒收，请选择不超过 ${kycUploadConfig.maxFileSizeMb} MB 的图片。`;
  return `上传失败，服务暂时无法接收文件（代码 ${status}），请稍后重试。`;
}

export interface KycControllerDeps {
  accountPanel: AccountPanelKey;
  activeTab: string;
  authState: AuthState;
  profileForm: AccountProfile;
  setAccountPanel: (panel: AccountPanelKey) => void;
  showNotice: ShowNotice;
  withdrawNotice: WithdrawNotice;
  runAction: RunAction;
  requireAuthenticatedForAction: RequireAuthenticated;
}

type Uploads = Record<KycSlotKey, KycSlotUpload>;

function withoutKeys(errors: FieldErrors, keys: readonly string[]): FieldErrors {
  if (!keys.some((key) => key in errors)) return errors;
  const next = { ...errors };
  for (const key of keys) delete next[key];
  return next;
}

export function useKycController(deps: KycControllerDeps) {
  const depsRef = useRef(deps);
  depsRef.current = deps;
  const [kycForm, setKycForm] = useState<KycForm>(emptyKycForm);
  const [kycErrors, setKycErrors] = useState<FieldErrors>({});
  const onKycPanelNow = deps.activeTab === "account" && deps.accountPanel === "kyc";
  const showCheckNotice = useFieldCheckNotice(kycErrors, onKycPanelNow, deps.showNotice, deps.withdrawNotice);
  const [kycUploads, setKycUploadsState] = useState<Uploads>(initialKycUploads);
  const [kycPage, setKycPage] = useState<KycPage | null>(null);
  const [isKycSubmitting, setIsKycSubmitting] = useState(false);
  const sync = usePageSyncState(initialKycMessage);
  const { setSync, gate } = sync;
  const formRef = useRef(kycForm);
  formRef.current = kycForm;
  const pageRef = useRef(kycPage);
  pageRef.current = kycPage;
  // Handlers read and write the slots between renders (a pick and its upload in one go).
  const uploadsRef = useRef(kycUploads);
  const submittingRef = useRef(false);

  const setUploads = useCallback((update: (uploads: Uploads) => Uploads) => {
    uploadsRef.current = update(uploadsRef.current);
    setKycUploadsState(uploadsRef.current);
  }, []);
  const setSlot = useCallback(
    (slot: KycSlotKey, update: (upload: KycSlotUpload) => KycSlotUpload) =>
      setUploads((uploads) => ({ ...uploads, [slot]: update(uploads[slot]) })),
    [setUploads],
  );
  const clearErrors = useCallback((...keys: string[]) => setKycErrors((errors) => withoutKeys(errors, keys)), []);

  const requireAuth = (label: string, allowUnknown = false) =>
    depsRef.current.requireAuthenticatedForAction(gateAction(label, "kyc"), { allowUnknown });

  const handleRefreshKycPage = useCallback(async () => {
    if (!requireAuth("同步 KYC 认证页", true)) return;
    if (!isHostAvailable()) {
      setSync("idle", "当前环境暂不能同步认证记录。");
      return;
    }
    const isCurrent = gate.begin();
    setSync("loading");
    try {
      const page = parseKycPage(await readSitePage("/userverify/", "KYC 页面加载失败"));
      if (!isCurrent()) return;
      pageRef.current = page;
      setKycPage(page);
      setSync("loaded", page.id ? `已同步认证记录 ID ${page.id}` : "已读取认证页，但未找到认证记录 ID");
      if (page.id) {
        setKycForm((form) => (form.id ? form : { ...form, id: page.id }));
        clearErrors("id");
      }
      for (const key of ["passport", "selfie"] as const) {
        const slot = page.slots[key];
        if (!slot.uploaded) continue;
        setSlot(key, () => ({
          state: "uploaded",
          uploadedId: slot.deleteId,
          message: slot.uploadedText ?? (key === "passport" ? "已有护照文件" : "已有手持照文件"),
        }));
        clearErrors(key);
      }
    } catch (error) {
      if (isCurrent()) setSync("error", errorMessage(error));
    }
  }, [gate, setSync, setSlot, clearErrors]);

  const handleKycNativePick = useCallback(
    async (slot: KycSlotKey) => {
      if (!requireAuth("选择 KYC 图片")) return;
      if (!isHostAvailable()) {
        setSlot(slot, (upload) => ({ ...upload, state: "error", message: "当前环境暂不能选择图片，请在客户端中操作" }));
        return;
      }
      let picked: unknown;
      try {
        picked = await invokeHost(kycDialogCommand, { options: kycDialogOptions() });
      } catch (error) {
        setSlot(slot, (upload) => ({ ...upload, state: "error", message: errorMessage(error) }));
        return;
      }
      if (typeof picked !== "string" || picked === "") return;
      const refusal = checkKycFileType(picked);
      clearErrors(slot);
      setSlot(slot, () =>
        refusal ? { state: "error", message: refusal } : { state: "selected", filePath: picked, message: "已选择图片，等待上传" },
      );
    },
    [setSlot, clearErrors],
  );

  const handleKycCapture = useCallback(
    async (slot: KycSlotKey) => {
      if (!requireAuth("拍摄 KYC 图片")) return;
      if (!isHostAvailable()) {
        setSlot(slot, (upload) => ({ ...upload, state: "error", message: "当前环境暂不能拍照，请在客户端中操作" }));
        return;
      }
      await handleKycNativePick(slot);
      const state = uploadsRef.current[slot].state;
      if (state !== "selected" && state !== "uploaded") {
        setSlot(slot, (upload) => ({ ...upload, message: "已打开图片选择入口，可选择拍摄结果或相册图片" }));
      }
    },
    [handleKycNativePick, setSlot],
  );

  const handleKycUpload = useCallback(
    async (slot: KycSlotKey) => {
      if (!requireAuth("上传 KYC 图片")) return;
      const current = uploadsRef.current[slot];
      if (current.state === "uploading" || current.state === "deleting") return;
      if (current.state === "uploaded") {
        depsRef.current.showNotice({
          tone: "info",
          text: "该文件槽已有上传记录，如需更换请先选择新图片或清除原文件。",
        });
        return;
      }
      const filePath = current.filePath;
      if (!filePath) {
        setSlot(slot, (upload) => ({ ...upload, state: "error", message: "请先选择图片" }));
        return;
      }
      const refusal = checkKycFileType(filePath);
      if (refusal) {
        setSlot(slot, (upload) => ({ ...upload, state: "error", message: refusal }));
        return;
      }
      const recordId = formRef.current.id;
      if (!recordId.trim()) {
        setKycErrors((errors) => ({ ...errors, id: "请先同步认证页或填写认证记录 ID。" }));
        setSlot(slot, (upload) => ({ ...upload, state: "error", message: "请先填写认证记录 ID" }));
        return;
      }
      setSlot(slot, (upload) => ({ ...upload, state: "uploading", message: "正在上传" }));
      try {
        const session = await getSiteSession();
        const response = await backendUploadFile({
          url: buildActionUrl(session, "userverify_upload", "POST"),
          filePath,
          fileField: "file",
          fields: { theid: slotNumber(slot), id: recordId },
          maxFileSizeMb: kycUploadConfig.maxFileSizeMb,
        });
        if (!response.ok) throw new Error(uploadStatusText(response.status));
        let answer: ActionAnswer;
        try {
          answer = JSON.parse(response.body) as ActionAnswer;
        } catch {
          throw new Error("KYC 上传接口返回不是有效 JSON");
        }
        const result = readKycUploadResult(answer);
        const refused = answer?.status === "error";
        const done = !refused && result.uploaded;
        setSlot(slot, (upload) => ({
          ...upload,
          state: done ? "uploaded" : "error",
          uploadedId: result.deleteId ?? upload.uploadedId,
          message: refused ? statusTextOr(answer, "上传失败") : result.uploadedText || statusTextOr(answer, "上传完成"),
        }));
        if (done) {
          clearErrors(slot);
          await handleRefreshKycPage();
        }
      } catch (error) {
        setSlot(slot, (upload) => ({ ...upload, state: "error", message: errorMessage(error) }));
      }
    },
    [setSlot, clearErrors, handleRefreshKycPage],
  );

  const handleKycDelete = useCallback(
    async (slot: KycSlotKey) => {
      if (!requireAuth("清除 KYC 图片")) return;
      const current = uploadsRef.current[slot];
      const pageSlot = pageRef.current?.slots[slot];
      const deleteId = current.uploadedId ?? pageSlot?.deleteId;
      const idleMessage = kycIdleMessages[slot];
      if (current.state === "uploading" || current.state === "deleting") return;
      if (!deleteId) {
        if (current.state === "uploaded" || pageSlot?.uploaded) {
          setSlot(slot, (upload) => ({ ...upload, state: "uploaded", message: "未找到删除 ID，请先同步认证页后再清除" }));
          depsRef.current.showNotice({ tone: "error", text: "未找到删除 ID，请先同步认证页。" });
          return;
        }
        setSlot(slot, () => ({ state: "idle", message: idleMessage }));
        return;
      }
      setSlot(slot, (upload) => ({ ...upload, state: "deleting", message: "正在删除文件" }));
      const answer = await depsRef.current.runAction(
        async () => callAction<ActionAnswer>(await getSiteSession(), "delete_userverify_file", { method: "POST", body: { id: deleteId } }),
        "文件已删除",
      );
      if (!answer || answer.status === "error") {
        setSlot(slot, (upload) => ({
          ...upload,
          state: "uploaded",
          message: answer ? statusTextOr(answer, "删除失败，原文件状态已保留") : "删除未完成，原文件状态已保留",
        }));
        return;
      }
      clearErrors(slot);
      setSlot(slot, () => ({ state: "idle", message: idleMessage }));
      if (isHostAvailable()) await handleRefreshKycPage();
    },
    [setSlot, clearErrors, handleRefreshKycPage],
  );

  const { profileForm } = deps;
  const prerequisites = useMemo(() => kycPrerequisites(profileForm), [profileForm]);
  const isKycProfileReady = prerequisites.every((entry) => entry.complete);
  const passportReady = isSlotReady(kycUploads.passport, kycPage?.slots.passport);
  const selfieReady = isSlotReady(kycUploads.selfie, kycPage?.slots.selfie);
  const readinessRef = useRef({ isKycProfileReady, passportReady, selfieReady });
  readinessRef.current = { isKycProfileReady, passportReady, selfieReady };

  const handleSubmitKyc = useCallback(async () => {
    if (submittingRef.current) return;
    if (!requireAuth("提交 KYC 认证")) return;
    const form = formRef.current;
    const ready = readinessRef.current;
    const errors = validateKycSubmission({
      profileReady: ready.isKycProfileReady,
      passportReady: ready.passportReady,
      selfieReady: ready.selfieReady,
      form,
    });
    setKycErrors(errors);
    if (Object.keys(errors).length) {
      showCheckNotice("请先修正 KYC 高亮字段。", kycSubmitOrigin);
      return;
    }
    submittingRef.current = true;
    setIsKycSubmitting(true);
    try {
      const answer = await depsRef.current.runAction(
        async () =>
          callAction<ActionAnswer>(await getSiteSession(), "userverify_created", {
            method: "POST",
            body: { id: form.id, uv1: form.uv1, uv2: form.uv2, uv3: form.uv3 },
          }),
        "KYC 申请已提交",
        kycSubmitOrigin,
      );
      if (answer?.status === "error") {
        const mapped = mapFieldErrors(answer, ["profile", "passport", "selfie", "id", "uv1", "uv2"], {
          passport_file: "passport",
          selfie_file: "selfie",
        });
        setKycErrors((current) => ({ ...current, ...mapped }));
        return;
      }
      setKycErrors({});
      if (isHostAvailable()) await handleRefreshKycPage();
    } finally {
      submittingRef.current = false;
      setIsKycSubmitting(false);
    }
  }, [handleRefreshKycPage, showCheckNotice]);

  const handleGoToKycProfile = useCallback(() => {
    depsRef.current.setAccountPanel("profile");
    depsRef.current.showNotice({ tone: "info", text: "请先补全姓名和证件号，保存后再回到 KYC。" });
  }, []);

  const kycOverview = useMemo(
    () => buildKycOverview({ passportReady, selfieReady, profileReady: isKycProfileReady, form: kycForm, page: kycPage }),
    [passportReady, selfieReady, isKycProfileReady, kycForm, kycPage],
  );

  const handleKycNextAction = useCallback(() => {
    switch (kycOverview.nextAction) {
      case "profile":
        return handleGoToKycProfile();
      case "passport":
      case "selfie":
        return void handleKycNativePick(kycOverview.nextAction);
      case "submit":
        return void handleSubmitKyc();
      default:
        return void handleRefreshKycPage();
    }
  }, [kycOverview.nextAction, handleGoToKycProfile, handleKycNativePick, handleSubmitKyc, handleRefreshKycPage]);

  const updateKycFormField = useCallback(
    (name: keyof KycForm, value: string) => {
      setKycForm((form) => ({ ...form, [name]: value }));
      if (name !== "uv3") clearErrors(name);
    },
    [clearErrors],
  );

  const resetKycState = useCallback(() => {
    gate.invalidate();
    pageRef.current = null;
    setKycPage(null);
    setSync("idle", "退出后需要重新登录才能同步认证页参数。");
    setKycForm(emptyKycForm);
    setKycErrors({});
    setUploads(() => initialKycUploads());
    submittingRef.current = false;
    setIsKycSubmitting(false);
  }, [gate, setSync, setUploads]);

  // The first sync when the panel is shown.
  const { activeTab, accountPanel, authState } = deps;
  const onKycPanel = activeTab === "account" && accountPanel === "kyc";
  useEffect(() => {
    if (onKycPanel && authState !== "guest" && authState !== "loggingOut" && sync.syncState === "idle") {
      void handleRefreshKycPage();
    }
  }, [onKycPanel, authState, sync.syncState, handleRefreshKycPage]);

  // The names the profile already holds fill the still-empty request fields.
  const { last_name: lastName, first_name: firstName, second_name: secondName } = profileForm;
  useEffect(() => {
    if (!onKycPanel) return;
    setKycForm((form) => {
      const next = { ...form, uv1: form.uv1 || lastName, uv2: form.uv2 || firstName, uv3: form.uv3 || secondName };
      return next.uv1 === form.uv1 && next.uv2 === form.uv2 && next.uv3 === form.uv3 ? form : next;
    });
  }, [onKycPanel, lastName, firstName, secondName]);

  useEffect(() => {
    if (isKycProfileReady) clearErrors("profile");
  }, [isKycProfileReady, clearErrors]);

  return {
    isKycApproved: isKycApproved(kycPage),
    isKycProfileReady,
    isKycSubmitting,
    kycErrors,
    kycForm,
    kycOverview,
    kycPage,
    kycPageMessage: sync.syncMessage,
    kycPageState: sync.syncState,
    kycPrerequisites: prerequisites,
    kycUploads,
    handleGoToKycProfile,
    handleKycCapture,
    handleKycDelete,
    handleKycNativePick,
    handleKycNextAction,
    handleKycUpload,
    handleRefreshKycPage,
    handleSubmitKyc,
    resetKycState,
    updateKycFormField,
  };
}

export type KycController = ReturnType<typeof useKycController>;
