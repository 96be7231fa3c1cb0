// Identity verification: the page with its record id, two document slots, instructions and
// history; uploads (multipart), deletion, and the request, which passes review after a while.
import { randomBytes } from "node:crypto";
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { ServiceContext } from "../context";
import { bytes, json, notFound, type Reply } from "../http/reply";
import type { Router, ServiceRequest } from "../http/router";
import { ajaxForm, fieldLine, submitLine } from "../forms";
import { esc } from "../html";
import { Canvas } from "../png";
import { guestLoginBlock } from "./account-page";
import { verifyRequestState } from "./users";
import type { User, VerifyFile } from "../store";

const uploadPrefix = "/wp-content/uploads/userverify/";
const maxFileBytes = 10 * 1024 * 1024;
const extensions = ["gif", "jpg", "jpeg", "jpe", "png"];
const slots = {
  "4": { title: "Scan of your passport", descr: "护照个人信息页的扫描件或清晰照片，四角完整，无反光。", sample: "sample-passport.png" },
  "5": { title: "Your upper body photo", descr: "手持护照的上半身照片，面部与证件信息清晰可见。", sample: "sample-selfie.png" },
} as const;
type Slot = keyof typeof slots;

/** The image type by its signature bytes, or null when the data is no PNG, JPEG or GIF. */
function imageType(data: Buffer): string | null {
  if (data.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]))) return "image/png";
  if (data[0] === 0xff && data[1] === 0xd8 && data[2] === 0xff) return "image/jpeg";
  const head = data.subarray(0, 6).toString("latin1");
  return head === "GIF87a" || head === "GIF89a" ? "image/gif" : null;
}

function samplePng(slot: Slot): Buffer {
  const c = new Canvas(200, 130, [236, 240, 247]);
  c.fill(10, 10, 180, 110, [255, 255, 255]);
  if (slot === "4") {
    c.fill(20, 25, 50, 65, [190, 200, 215]);
    c.text(80, 30, "PASSPORT", 2, [40, 60, 110]);
    c.fill(80, 60, 95, 6, [200, 205, 215]);
    c.fill(80, 75, 70, 6, [200, 205, 215]);
  } else {
    c.disc(100, 50, 22, [190, 200, 215]);
    c.fill(65, 78, 70, 35, [190, 200, 215]);
    c.fill(112, 80, 40, 28, [40, 60, 110]);
  }
  return c.toPng();
}

function serviceDate(at: number): string {
  const d = new Date(at);
  const p = (n: number) => String(n).padStart(2, "0");
  return `${p(d.getUTCDate())}.${p(d.getUTCMonth() + 1)}.${d.getUTCFullYear()} ${p(d.getUTCHours())}:${p(d.getUTCMinutes())}`;
}

const uploadShapes = ["response", "html", "data", "id", "status", "none"] as const;
type UploadShape = (typeof uploadShapes)[number];

export function registerUserVerifyRoutes(router: Router, ctx: ServiceContext): void {
  let uploadAnswerShape: UploadShape | null = null;
  const dir = join(ctx.config.dataDir, "uploads");
  const reviewState = (user: User) => {
    const newest = user.verifyRequests[user.verifyRequests.length - 1];
    return newest ? verifyRequestState(newest, ctx.now(), ctx.config.reviewDelayMs) : null;
  };
  const fileUrl = (f: VerifyFile) => `${uploadPrefix}f/${f.stored}`;
  const resultLine = (f: VerifyFile) =>
    `<a href="${fileUrl(f)}" target="_blank" class="usve_file">${esc(f.name)}</a> <span class="usve_delete js_usve_del" data-id="${f.id}" title="删除"></span>`;
  const locked = (user: User): Reply | null => {
    const st = reviewState(user);
    if (st === "pending") return json({ status: "error", status_text: "认证申请审核中，暂不能修改文件。" });
    if (st === "approved") return json({ status: "error", status_text: "身份认证已通过，无需修改文件。" });
    return null;
  };

  router.page("/zh/userverify/", (req) => {
    const user = req.user;
    if (!user) return ctx.page(req, { title: "身份认证", content: guestLoginBlock(ctx, req) });
    const record = String(user.verifyRecordId);
    const history = user.verifyRequests.length
      ? [...user.verifyRequests]
          .reverse()
          .map((r) => {
            const st = verifyRequestState(r, ctx.now(), ctx.config.reviewDelayMs);
            const label =
              st === "pending" ? "Pending · 审核中" : st === "approved" ? "Approved · 已通过" : "Rejected · 姓名与账户资料不一致";
            return `<tr><td>${serviceDate(r.createdAt)}</td><td class="usve_status usve_${st}">${label}</td></tr>`;
          })
          .join("\n")
      : `<tr><td colspan="2" class="no_items">No items</td></tr>`;
    const slotForm = (slot: Slot) => {
      const file = user.verifyFiles.find((f) => f.slot === slot);
      return `<form method="post" class="usveajaxform" enctype="multipart/form-data" action="${esc(ctx.actionUrl(req, "userverify_upload"))}">
  <input type="hidden" name="theid" value="${slot}" />
  <input type="hidden" name="id" value="${record}" />
  <div class="ustbl_title">${slots[slot].title}</div>
  <div class="ustbl_eximg"><img src="${uploadPrefix}${slots[slot].sample}" alt="" /></div>
  <div class="ustbl_descr">${esc(slots[slot].descr)}</div>
  <div class="ustbl_file"><input type="file" name="file" accept=".gif,.jpg,.jpeg,.jpe,.png" /></div>
  <div class="ustbl_res">${file ? resultLine(file) : ""}</div>
</form>`;
    };
    const content = `<div class="userverify">
<div class="userverify_text"><div class="text">
<p>为保障资金安全，部分兑换方向需要先完成身份认证。</p>
<p>请上传护照个人信息页的扫描件或照片，以及手持护照的上半身照片。</p>
<p>支持 gif、jpg、jpeg、jpe、png 格式，单个文件不超过 10 MB。</p>
<p>姓名须与个人账户中的资料一致，审核通常在几分钟内完成。</p>
</div></div>
<div class="userverify_slots">
${slotForm("4")}
${slotForm("5")}
</div>
${ajaxForm(
  ctx.actionUrl(req, "userverify_created"),
  `<input type="hidden" name="id" value="${record}" />
${fieldLine("uv1", "Surname", { required: true, value: user.profile.last_name })}
${fieldLine("uv2", "Name", { required: true, value: user.profile.first_name })}
${fieldLine("uv3", "Middle name", { value: user.profile.second_name })}
${submitLine("提交认证申请")}`,
  "ajax_post_form usveformed",
  "usveformed",
)}
<div class="userverify_table"><h2>申请记录</h2><table><thead><tr><th>日期</th><th>状态</th></tr></thead><tbody>
${history}
</tbody></table></div>
</div>`;
    return ctx.page(req, { title: "身份认证", content });
  });

  const samples = { "sample-passport.png": samplePng("4"), "sample-selfie.png": samplePng("5") } as Record<string, Buffer>;
  router.prefix(uploadPrefix, (req) => {
    const rest = req.path.slice(uploadPrefix.length);
    if (samples[rest]) return bytes(samples[rest]!, "image/png", { "cache-control": "max-age=86400" });
    const stored = /^f\/([0-9a-f]{32}\.(?:gif|jpe?g|jpe|png))$/.exec(rest)?.[1];
    const user = req.user;
    const file = stored && user ? user.verifyFiles.find((f) => f.stored === stored) : undefined;
    if (!file) return notFound();
    const data = readFileSync(join(dir, file.stored));
    return bytes(data, imageType(data) ?? "application/octet-stream", { "cache-control": "private, no-store" });
  });

  router.action("userverify_upload", (req: ServiceRequest) => {
    const user = req.user;
    if (!user) return json({ status: "error", status_text: "请先登录。" });
    if ((req.form.get("id") ?? "") !== String(user.verifyRecordId))
      return json({ status: "error", status_text: "认证记录无效，请刷新页面。" });
    const slot = req.form.get("theid") ?? "";
    if (slot !== "4" && slot !== "5") return json({ status: "error", status_text: "未知的文件类型。" });
    const refusal = locked(user);
    if (refusal) return refusal;
    const upload = req.files.find((f) => f.field === "file");
    if (!upload || upload.data.length === 0) return json({ status: "error", status_text: "请选择要上传的文件。" });
    const ext = (upload.filename.split(".").pop() ?? "").toLowerCase();
    if (!upload.filename.includes(".") || !extensions.includes(ext))
      return json({ status: "error", status_text: "仅支持 gif、jpg、jpeg、jpe、png 格式。" });
    if (upload.data.length > maxFileBytes) return json({ status: "error", status_text: "文件大小不能超过 10 MB。" });
    if (!imageType(upload.data)) return json({ status: "error", status_text: "文件内容不是有效的图片。" });
    for (const old of user.verifyFiles.filter((f) => f.slot === slot)) rmSync(join(dir, old.stored), { force: true });
    user.verifyFiles = user.verifyFiles.filter((f) => f.slot !== slot);
    mkdirSync(dir, { recursive: true });
    const stored = `${randomBytes(16).toString("hex")}.${ext}`;
    writeFileSync(join(dir, stored), upload.data);
    const name = upload.filename.replace(/^.*[\\/]/, "").slice(0, 120);
    const file: VerifyFile = {
      id: ctx.store.nextId("verifyFile", 91),
      slot,
      name,
      stored,
      size: upload.data.length,
      uploadedAt: ctx.now(),
    };
    user.verifyFiles.push(file);
    ctx.store.changed();
    const res = `<div class="ustbl_res">${resultLine(file)}</div>`;
    const shape = uploadAnswerShape ?? (slot === "4" ? "response" : "html");
    uploadAnswerShape = null;
    // The two slots answer in the two shapes the live service uses by default; a test control
    // picks any of the others for the next upload.
    switch (shape) {
      case "response":
        return json({ status: "success", status_text: "文件已上传", response: res, id: file.id });
      case "html":
        return json({ status: "success", message: "文件已上传", html: res });
      case "data":
        return json({ status: "success", data: res });
      case "id":
        return json({ status: "success", id: file.id });
      case "status":
        return json({ status: "success", status_text: "文件已上传" });
      case "none":
        return json({ status: "success" });
    }
  });

  // POST /__test__/userverify/upload-answer?shape=...: the shape of the next upload's answer.
  router.test("userverify/upload-answer", (req) => {
    const shape = req.query.get("shape") ?? req.form.get("shape") ?? "";
    if (!(uploadShapes as readonly string[]).includes(shape)) return json({ error: `shape is one of ${uploadShapes.join(", ")}` }, 400);
    uploadAnswerShape = shape as UploadShape;
    return json({ shape });
  });

  // POST /__test__/userverify/review?login=L&outcome=approved|rejected: ends the review of the
  // user's newest request now, with that outcome.
  router.test("userverify/review", (req) => {
    const param = (name: string) => req.query.get(name) ?? req.form.get(name) ?? "";
    const user = ctx.store.data.users[param("login")];
    const outcome = param("outcome");
    const newest = user?.verifyRequests[user.verifyRequests.length - 1];
    if (!newest || (outcome !== "approved" && outcome !== "rejected")) {
      return json({ error: "login with a request and outcome approved or rejected are required" }, 400);
    }
    newest.outcome = outcome;
    newest.createdAt = Math.min(newest.createdAt, ctx.now() - ctx.config.reviewDelayMs);
    ctx.store.changed();
    return json({ id: newest.id, outcome });
  });

  router.action("delete_userverify_file", (req) => {
    const user = req.user;
    if (!user) return json({ status: "error", status_text: "请先登录。" });
    const file = user.verifyFiles.find((f) => String(f.id) === (req.form.get("id") ?? "").trim());
    if (!file) return json({ status: "error", status_text: "文件不存在或已删除。" });
    const refusal = locked(user);
    if (refusal) return refusal;
    rmSync(join(dir, file.stored), { force: true });
    user.verifyFiles = user.verifyFiles.filter((f) => f !== file);
    ctx.store.changed();
    return json({ status: "success", status_text: "文件已删除。" });
  });

  router.action("userverify_created", (req) => {
    const user = req.user;
    if (!user) return json({ status: "error", status_text: "请先登录。" });
    const f = (n: string) => (req.form.get(n) ?? "").trim();
    const errors: Record<string, string>[] = [];
    const p = user.profile;
    if (!p.last_name || !p.first_name || !p.user_passport) errors.push({ name: "profile", text: "请先在个人账户中填写姓、名和证件号" });
    if (f("id") !== String(user.verifyRecordId)) errors.push({ name: "id", text: "认证记录无效" });
    if (!f("uv1")) errors.push({ name: "uv1", text: "请填写 Surname" });
    if (!f("uv2")) errors.push({ name: "uv2", text: "请填写 Name" });
    if (!user.verifyFiles.some((x) => x.slot === "4")) errors.push({ name: "passport_file", text: "请上传护照扫描件" });
    if (!user.verifyFiles.some((x) => x.slot === "5")) errors.push({ name: "selfie_file", text: "请上传手持护照照片" });
    if (errors.length) return json({ status: "error", status_text: "请检查高亮字段。", errors });
    const refusal = locked(user);
    if (refusal) return refusal;
    const same = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();
    user.verifyRequests.push({
      id: ctx.store.nextId("verifyRequest", 501),
      createdAt: ctx.now(),
      surname: f("uv1"),
      name: f("uv2"),
      middleName: f("uv3"),
      outcome: same(f("uv1"), p.last_name) && same(f("uv2"), p.first_name) ? "approved" : "rejected",
    });
    ctx.store.changed();
    return json({ status: "success", status_text: "认证申请已提交，审核通常需要几分钟。" });
  });
}
