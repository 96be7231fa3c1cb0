// The service's security page: three switches, the allowed-IP list and the labels of its form.
// Passwords are never read from the page.
import { parseHtml, queryAll, queryFirst, textOf } from "../core/htmlScraper";
import { fieldLabelText } from "./accountPage";

export const securityFieldNames = ["pass", "pass2", "sec_lostpass", "alogs_email", "email_login", "enable_ips"] as const;
export type SecurityFieldName = (typeof securityFieldNames)[number];
export type SecuritySwitchName = "sec_lostpass" | "alogs_email" | "email_login";

export interface SecurityForm {
  pass: string;
  pass2: string;
  sec_lostpass: boolean;
  alogs_email: boolean;
  email_login: boolean;
  enable_ips: string;
}

export const initialSecurityForm: Readonly<SecurityForm> = Object.freeze({
  pass: "",
  pass2: "",
  sec_lostpass: true,
  alogs_email: false,
  email_login: false,
  enable_ips: "",
});

export interface SecurityFieldDescriptor {
  name: SecurityFieldName;
  label: string;
  /** The page has an element of this name; a save sends only what the page offered. */
  present: boolean;
}

export interface SecurityPage {
  settings: Pick<SecurityForm, SecuritySwitchName | "enable_ips">;
  fields: SecurityFieldDescriptor[];
}

function firstNamed(root: ParentNode, selector: string, name: string): Element | null {
  return queryAll(root, selector).find((element) => element.getAttribute("name") === name) ?? null;
}

function selectValue(select: Element | null): string {
  if (!select) return "";
  const option = queryFirst(select, "option[selected]") ?? queryFirst(select, "option");
  if (!option) return "";
  return option.getAttribute("value") ?? option.textContent ?? "";
}

export function parseSecurityPage(html: string): SecurityPage {
  const doc = parseHtml(html);
  const root: ParentNode = queryFirst(doc, "form.ajax_post_form") ?? doc.body ?? doc;
  const switchOn = (name: SecuritySwitchName) => selectValue(firstNamed(root, "select[name]", name)) === "1";
  const ips = queryFirst(root, 'textarea[name="enable_ips"]');
  const fields = securityFieldNames.map((name) => {
    const element = firstNamed(root, "[name]", name);
    const line = element?.closest(".form_field_line");
    const label = fieldLabelText(textOf(line ? queryFirst(line, "label") : null));
    return { name, label: label || name, present: element !== null };
  });
  return {
    settings: {
      sec_lostpass: switchOn("sec_lostpass"),
      alogs_email: switchOn("alogs_email"),
      email_login: switchOn("email_login"),
      enable_ips: ips?.textContent ?? "",
    },
    fields,
  };
}
