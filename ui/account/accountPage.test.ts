import { describe, expect, it } from "vitest";
import { fieldLabelText, parseAccountPage } from "./accountPage";

const signedIn = `
<div class="toplink_userlogin">alice:</div>
<form action="/premium_site_action-accountform.html?meth=post">
  <input name="login" value="alice" disabled>
  <input name="last_name" value="Li">
  <input name="first_name" value="Wei">
  <input name="user_phone" value="">
</form>
<form><input name="user_telegram" value="outside"></form>`;

describe("parseAccountPage", () => {
  it("reads the account form, its values and disabled flags, and the display name", () => {
    const page = parseAccountPage(signedIn);
    expect(page.isAuthenticated).toBe(true);
    expect(page.displayName).toBe("alice");
    expect(page.profile).toEqual({
      login: "alice",
      last_name: "Li",
      first_name: "Wei",
      second_name: "",
      user_phone: "",
      user_telegram: "",
      user_passport: "",
    });
    expect(page.fields[0]).toEqual({ name: "login", disabled: true, present: true });
    expect(page.fields.filter((field) => !field.present).map((field) => field.name)).toEqual([
      "second_name",
      "user_telegram",
      "user_passport",
    ]);
    expect(page.fields.map((field) => field.name)).toEqual([
      "login",
      "last_name",
      "first_name",
      "second_name",
      "user_phone",
      "user_telegram",
      "user_passport",
    ]);
    expect(page.fields.slice(1).every((field) => !field.disabled)).toBe(true);
  });

  it.each<[string, string, boolean]>([
    ["fallback input inside a form", `<form action="/save"><input name="first_name" value="Wei"></form>`, true],
    ["fallback input outside any form", `<div><input name="first_name" value="Wei"></div>`, false],
    ["guest page", `<form action="/premium_site_action-loginform.html"><input name="logmail"></form>`, false],
  ])("%s", (_name, html, authenticated) => {
    expect(parseAccountPage(html).isAuthenticated).toBe(authenticated);
  });

  it("reads values from the whole body on a guest page, with no display name", () => {
    const page = parseAccountPage(`<div><input name="first_name" value="Wei"></div><span class="toplink_userlogin"> </span>`);
    expect(page.profile.first_name).toBe("Wei");
    expect(page.displayName).toBeUndefined();
  });
});

describe("fieldLabelText", () => {
  it.each<[string | null | undefined, string]>([
    ["登录名:", "登录名"],
    ["  登录\n名 : ", "登录 名 :"],
    ["a:b", "a:b"],
    [null, ""],
  ])("%j → %j", (text, expected) => {
    expect(fieldLabelText(text)).toBe(expected);
  });
});
