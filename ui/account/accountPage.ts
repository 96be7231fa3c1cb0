// The service's account page: its account form is shown only to a signed-in visitor, so
// reading it both proves the sign-in and gives the profile values.
import { parseHtml } from "../core/htmlScraper";

export const profileFieldNames = [
  "login",
  "last_name",
  "first_name",
  "second_name",
  "user_phone",
  "user_telegram",
  "user_passport",
] as const;

export type ProfileFieldName = (typeof profileFieldNames)[number];
export type AccountProfile = Record<ProfileFieldName, string>;

export interface AccountFieldDescriptor {
  name: ProfileFieldName;
  disabled: boolean;
  /** The page has an input of this name; a save sends only fields the page offered. */
  present: boolean;
}

export interface AccountPage {
  profile: AccountProfile;
  fields: AccountFieldDescriptor[];
  displayName?: string;
  isAuthenticated: boolean;
}

export function fieldLabelText(text: string | null | undefined): string {
  return (text ?? "").replace(/\s+/g, " ").replace(/:$/, "").trim();
}

function findAccountForm(doc: Document): HTMLFormElement | null {
  const form = doc.querySelector<HTMLFormElement>("form[action*='accountform']");
  if (form) return form;
  const input = doc.querySelector('input[name="last_name"], input[name="first_name"], input[name="user_passport"]');
  return input?.closest("form") ?? null;
}

function findInput(root: ParentNode, name: string): HTMLInputElement | null {
  for (const input of root.querySelectorAll<HTMLInputElement>("input[name]")) {
    if (input.getAttribute("name") === name) return input;
  }
  return null;
}

export function parseAccountPage(html: string): AccountPage {
  const doc = parseHtml(html);
  const form = findAccountForm(doc);
  const root: ParentNode = form ?? doc.body ?? doc;
  const inputs = profileFieldNames.map((name) => findInput(root, name));
  const profile = Object.fromEntries(
    profileFieldNames.map((name, index) => [name, inputs[index]?.getAttribute("value") ?? ""]),
  ) as AccountProfile;
  const fields = profileFieldNames.map((name, index) => ({
    name,
    disabled: inputs[index]?.disabled ?? false,
    present: inputs[index] != null,
  }));
  const displayName = fieldLabelText(doc.querySelector(".toplink_userlogin")?.textContent);
  return { profile, fields, displayName: displayName || undefined, isAuthenticated: form !== null };
}
