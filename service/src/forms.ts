// Form markup shared by the service's pages, in the site's own class names.
import { esc } from "./html";

export interface FieldOptions {
  type?: string;
  value?: string;
  disabled?: boolean;
  required?: boolean;
  placeholder?: string;
  hint?: string;
}

export function fieldLine(name: string, label: string, opts: FieldOptions = {}): string {
  const id = `pf_${name}`;
  const attrs = [
    `type="${opts.type ?? "text"}"`,
    `name="${esc(name)}"`,
    `id="${id}"`,
    `value="${esc(opts.value ?? "")}"`,
    `class="form_field_input"`,
    opts.placeholder ? `placeholder="${esc(opts.placeholder)}"` : "",
    opts.disabled ? "disabled" : "",
  ]
    .filter(Boolean)
    .join(" ");
  return `<div class="form_field_line form_field_line_${esc(name)}">
  <div class="form_field_label"><label for="${id}">${esc(label)}:${opts.required ? ' <span class="req">*</span>' : ""}</label></div>
  <div class="form_field"><input ${attrs} /></div>${opts.hint ? `\n  <div class="form_field_help">${esc(opts.hint)}</div>` : ""}
</div>`;
}

export function selectLine(name: string, label: string, options: [string, string][], selected: string, className = ""): string {
  const opts = options
    .map(([value, text]) => `<option value="${esc(value)}"${value === selected ? ' selected="selected"' : ""}>${esc(text)}</option>`)
    .join("");
  return `<div class="form_field_line form_field_line_${esc(name)}">
  <div class="form_field_label"><label for="pf_${esc(name)}">${esc(label)}:</label></div>
  <div class="form_field"><select name="${esc(name)}" id="pf_${esc(name)}" class="form_field_select ${esc(className)}" autocomplete="off">${opts}</select></div>
</div>`;
}

export function textareaLine(name: string, label: string, value: string, placeholder = ""): string {
  return `<div class="form_field_line form_field_line_${esc(name)}">
  <div class="form_field_label"><label for="pf_${esc(name)}">${esc(label)}:</label></div>
  <div class="form_field"><textarea name="${esc(name)}" id="pf_${esc(name)}" placeholder="${esc(placeholder)}">${esc(value)}</textarea></div>
</div>`;
}

/** The captcha block of a form: two digit images, the operator and the answer input. */
export function captchaLine(leftSrc: string, rightSrc: string, symbol: string): string {
  return `<div class="form_field_line captcha_line">
  <div class="captcha_div"><div class="captcha_title">验证码:</div>
    <div class="captcha_body"><div class="captcha_divimg"><img src="${esc(leftSrc)}" class="captcha1" alt="" /></div>
    <div class="captcha_divznak"><span class="captcha_sym">${esc(symbol)}</span></div>
    <div class="captcha_divimg"><img src="${esc(rightSrc)}" class="captcha2" alt="" /></div>
    <div class="captcha_divznak">=</div>
    <input type="text" class="captcha_divpole" name="number" maxlength="4" autocomplete="off" value="" />
    <a href="#" class="captcha_reload" title="换一个"></a></div></div>
</div>`;
}

export function submitLine(label: string): string {
  return `<div class="form_field_line form_submit_line"><input type="submit" formtarget="_top" name="submit" class="ajax_submit_button" value="${esc(label)}" /></div>`;
}

export function ajaxForm(action: string, inner: string, className = "ajax_post_form", id = ""): string {
  return `<form method="post" class="${esc(className)}"${id ? ` id="${esc(id)}"` : ""} action="${esc(action)}">
  <div class="resultgo"></div>
${inner}
</form>`;
}
