// Identity verification: the service's page (record id, two document slots, history), the
// answer of an upload, the file check and the overview that says what to do next.
import { parseHtml, queryAll, queryFirst, queryText, textOf } from "../core/htmlScraper";
import { collapseSpaces, isRecord, plainTextFromHtml, statusTone } from "../core/messages";
import type { FieldErrors, StatusTone } from "../core/messages";
import { serviceOrigin } from "../core/siteUrl";

export const kycUploadConfig = Object.freeze({
  passportSlot: "4",
  selfieSlot: "5",
  // The service's page allows 10 MB per image; the host refuses a larger file before sending it.
  maxFileSizeMb: 10,
  accept: Object.freeze([".gif", ".jpg", ".jpeg", ".jpe", ".png"]),
});

export type KycSlotKey = "passport" | "selfie";

export interface KycForm {
  id: string;
  uv1: string;
  uv2: string;
  uv3: string;
}

export const emptyKycForm: Readonly<KycForm> = Object.freeze({ id: "", uv1: "", uv2: "", uv3: "" });

type KycUploadState = "idle" | "selected" | "uploading" | "uploaded" | "deleting" | "error";

export interface KycSlotUpload {
  state: KycUploadState;
  message: string;
  filePath?: string;
  uploadedId?: string;
}

export const kycIdleMessages: Record<KycSlotKey, string> = { passport: "未选择护照照片", selfie: "未选择手持照" };

export function initialKycUploads(): Record<KycSlotKey, KycSlotUpload> {
  return {
    passport: { state: "idle", message: kycIdleMessages.passport },
    selfie: { state: "idle", message: kycIdleMessages.selfie },
  };
}

export interface KycPageSlot {
  key: KycSlotKey;
  title: string;
  uploaded: boolean;
  uploadedText?: string;
  deleteId?: string;
  sampleImage?: string;
  description?: string;
}

interface KycRequest {
  date: string;
  status: string;
}

export interface KycPage {
  id: string;
  instructions: string[];
  slots: Record<KycSlotKey, KycPageSlot>;
  requests: KycRequest[];
  hasExistingRequests: boolean;
}

const defaultSlotTitles: Record<KycSlotKey, string> = {
  passport: "Scan of your passport",
  selfie: "Your upper body photo",
};

function defaultSlot(key: KycSlotKey): KycPageSlot {
  return { key, title: defaultSlotTitles[key], uploaded: false };
}

function slotKey(theid: string): KycSlotKey | undefined {
  if (theid === kycUploadConfig.passportSlot) return "passport";
  if (theid === kycUploadConfig.selfieSlot) return "selfie";
  return undefined;
}

export function slotNumber(key: KycSlotKey): string {
  return key === "passport" ? kycUploadConfig.passportSlot : kycUploadConfig.selfieSlot;
}

function absoluteUrl(src: string): string | undefined {
  if (!src.trim()) return undefined;
  try {
    return new URL(src.trim(), serviceOrigin).toString();
  } catch {
    return undefined;
  }
}

function parseKycSlot(form: Element): KycPageSlot | undefined {
  const key = slotKey(queryFirst(form, 'input[name="theid"]')?.getAttribute("value") ?? "");
  if (!key) return undefined;
  const result = queryFirst(form, ".ustbl_res");
  const uploadedText = textOf(result) || undefined;
  const deleteId =
    queryFirst(result, "[data-id]")?.getAttribute("data-id") || queryFirst(result, 'input[name="id"]')?.getAttribute("value") || undefined;
  return {
    key,
    title: queryText(form, ".ustbl_title") || defaultSlotTitles[key],
    uploaded: Boolean(uploadedText || deleteId),
    uploadedText,
    deleteId,
    sampleImage: absoluteUrl(queryFirst(form, ".ustbl_eximg img")?.getAttribute("src") ?? ""),
    description: queryText(form, ".ustbl_descr") || undefined,
  };
}

export function parseKycPage(html: string): KycPage {
  const doc = parseHtml(html);
  const idInput = queryFirst(doc, '#usveformed input[name="id"]') ?? queryFirst(doc, '.usveajaxform input[name="id"]');
  const parsed = queryAll(doc, "form.usveajaxform")
    .map(parseKycSlot)
    .filter((slot): slot is KycPageSlot => slot !== undefined);
  const slots = {
    passport: parsed.find((slot) => slot.key === "passport") ?? defaultSlot("passport"),
    selfie: parsed.find((slot) => slot.key === "selfie") ?? defaultSlot("selfie"),
  };
  const instructions = queryAll(doc, ".userverify_text .text p").map(textOf).filter(Boolean).slice(0, 4);
  const requests = queryAll(doc, ".userverify_table tbody tr")
    .map((row) => {
      const cells = queryAll(row, "td");
      return { date: textOf(cells[0]), status: textOf(cells[1]) };
    })
    .filter((request) => request.date && request.status && !/no item/i.test(`${request.date} ${request.status}`));
  return {
    id: collapseSpaces(idInput?.getAttribute("value")),
    instructions,
    slots,
    requests,
    hasExistingRequests: requests.length > 0,
  };
}

export interface KycUploadResult {
  uploaded: boolean;
  uploadedText: string;
  deleteId?: string;
}

const noFileStatus = "上传接口未返回文件状态";

export function readKycUploadResult(answer: unknown): KycUploadResult {
  if (!isRecord(answer)) return { uploaded: false, uploadedText: noFileStatus };
  const htmlSource = [answer.response, answer.html, answer.data].find((value) => value !== undefined && value !== null);
  // Only a text or a number is a page; an object (even one with its own "toString") is not.
  const html = typeof htmlSource === "string" || typeof htmlSource === "number" ? String(htmlSource) : "";
  const answerId = typeof answer.id === "string" || typeof answer.id === "number" ? String(answer.id) || undefined : undefined;
  // The status line may hold markup like status_text elsewhere; it is shown as plain text.
  const statusLine = plainTextFromHtml(
    typeof answer.status_text === "string" ? answer.status_text : typeof answer.message === "string" ? answer.message : "",
  );
  if (!html.trim()) {
    const uploaded = Boolean(answerId || statusLine);
    // Without any file status the upload cannot be called done.
    if (!uploaded) return { uploaded: false, uploadedText: noFileStatus };
    return { uploaded, uploadedText: statusLine || "文件已上传", deleteId: answerId };
  }
  const doc = parseHtml(html);
  const root: ParentNode = queryFirst(doc, ".ustbl_res") ?? doc.body ?? doc;
  const deleteId =
    answerId ||
    queryFirst(root, "[data-id]")?.getAttribute("data-id") ||
    queryFirst(root, 'input[name="id"]')?.getAttribute("value") ||
    queryFirst(root, 'input[name="file_id"]')?.getAttribute("value") ||
    undefined;
  return { uploaded: true, uploadedText: textOf(root) || statusLine || "文件已上传", deleteId };
}

export function checkKycFileType(path: string): string {
  const name = path.split(/[\\/]/).pop() ?? "";
  // A name without a full stop has no extension, even one that reads like one ("png").
  const dot = name.lastIndexOf(".");
  const extension = dot < 0 ? "" : name.slice(dot).toLowerCase();
  if (kycUploadConfig.accept.includes(extension)) return "";
  return `仅支持 ${kycUploadConfig.accept.join(", ")} 图片`;
}

export type KycPrerequisiteKey = "last_name" | "first_name" | "user_passport";

export interface KycPrerequisite {
  key: KycPrerequisiteKey;
  label: string;
  complete: boolean;
  value: string;
}

export function kycPrerequisites(profile: Record<KycPrerequisiteKey, string>): KycPrerequisite[] {
  const entries: [KycPrerequisiteKey, string][] = [
    ["last_name", "姓氏"],
    ["first_name", "名字"],
    ["user_passport", "证件号"],
  ];
  return entries.map(([key, label]) => ({ key, label, complete: profile[key].trim() !== "", value: profile[key] }));
}

export function isKycApproved(page: KycPage | null | undefined): boolean {
  const newest = page?.requests[0];
  return newest !== undefined && statusTone(newest.status) === "success";
}

export function isSlotReady(upload: KycSlotUpload, pageSlot: KycPageSlot | undefined): boolean {
  return upload.state === "uploaded" || pageSlot?.uploaded === true;
}

export interface KycValidationInput {
  profileReady: boolean;
  passportReady: boolean;
  selfieReady: boolean;
  form: KycForm;
}

export function validateKycSubmission(input: KycValidationInput): FieldErrors {
  const errors: FieldErrors = {};
  if (!input.profileReady) errors.profile = "请先到账户资料补全姓、名和证件号。";
  if (!input.passportReady) errors.passport = "请先上传护照扫描或照片。";
  if (!input.selfieReady) errors.selfie = "请先上传手持护照照片。";
  if (!input.form.id.trim()) errors.id = "请先同步认证页或填写认证记录 ID。";
  if (!input.form.uv1.trim()) errors.uv1 = "请填写 Surname。";
  if (!input.form.uv2.trim()) errors.uv2 = "请填写 Name。";
  return errors;
}

type KycNextAction = "sync" | "profile" | "passport" | "selfie" | "submit";
type KycStageState = "complete" | "active" | "pending" | "danger";

interface KycStage {
  key: "profile" | "passport" | "selfie" | "submit";
  label: string;
  detail: string;
  state: KycStageState;
}

export interface KycOverview {
  title: string;
  detail: string;
  tone: StatusTone;
  nextAction: KycNextAction;
  nextActionLabel: string;
  uploadedCount: number;
  canSubmit: boolean;
  stages: KycStage[];
}

export interface KycOverviewInput {
  passportReady: boolean;
  selfieReady: boolean;
  profileReady: boolean;
  form: KycForm;
  page: KycPage | null;
}

export function buildKycOverview(input: KycOverviewInput): KycOverview {
  const { passportReady, selfieReady, profileReady, form, page } = input;
  const newest = page?.requests[0];
  const count = Number(passportReady) + Number(selfieReady);
  const both = count === 2;
  const named = [form.id, form.uv1, form.uv2].every((value) => value.trim() !== "");
  const tone = newest ? statusTone(newest.status) : "neutral";
  let overview: Pick<KycOverview, "title" | "detail" | "tone" | "nextAction" | "nextActionLabel"> = {
    title: "准备身份认证",
    detail: "同步认证页后，按资料、文件、姓名三个步骤完成提交。",
    tone: "neutral",
    nextAction: "sync",
    nextActionLabel: "同步认证页",
  };
  if (newest) {
    overview = {
      title: tone === "success" ? "认证记录已通过" : tone === "danger" ? "认证记录需处理" : "认证记录审核中",
      detail: newest.date ? `${newest.status} · ${newest.date}` : newest.status,
      tone,
      nextAction: "sync",
      nextActionLabel: "刷新状态",
    };
  } else if (!profileReady) {
    overview = {
      ...overview,
      title: "先补齐账户资料",
      detail: "姓名和证件号需要先在账户资料中保存，证件号不会在认证页重复明文展示。",
      nextAction: "profile",
      nextActionLabel: "去补资料",
    };
  } else if (!passportReady) {
    overview = {
      ...overview,
      title: "上传护照照片",
      detail: "护照扫描或照片未完成，上传成功后会显示文件状态。",
      nextAction: "passport",
      nextActionLabel: "选择护照照片",
    };
  } else if (!selfieReady) {
    overview = {
      ...overview,
      title: "上传手持照",
      detail: "手持护照照片未完成，可选择图片或拍摄后上传。",
      nextAction: "selfie",
      nextActionLabel: "选择手持照",
    };
  } else if (!named) {
    overview = { ...overview, title: "确认提交姓名", detail: "认证记录 ID、Surname 和 Name 需要完整填写后才能提交申请。" };
  } else {
    overview = {
      title: "可以提交认证",
      detail: "前置资料和两个文件槽已就绪，请确认姓名与证件一致后提交。",
      tone: "success",
      nextAction: "submit",
      nextActionLabel: "提交申请",
    };
  }
  const stages: KycStage[] = [
    { key: "profile", label: "资料", detail: profileReady ? "已就绪" : "缺失", state: profileReady ? "complete" : "active" },
    {
      key: "passport",
      label: "护照",
      detail: passportReady ? "已上传" : "待上传",
      state: passportReady ? "complete" : profileReady ? "active" : "pending",
    },
    {
      key: "selfie",
      label: "手持照",
      detail: selfieReady ? "已上传" : "待上传",
      state: selfieReady ? "complete" : passportReady ? "active" : "pending",
    },
    {
      key: "submit",
      label: "提交",
      detail: newest ? newest.status : named ? "待提交" : "待填写",
      state: newest ? (tone === "danger" ? "danger" : "complete") : both && named ? "active" : "pending",
    },
  ];
  return { ...overview, uploadedCount: count, canSubmit: profileReady && both && named, stages };
}
