// The site's HTML shell: top links (language switch, user name, sign-out, all carrying the visit's
// yid/ynd), the navigation, the page content and the footer.
import { esc, queryText } from "./html";
import type { ServiceRequest } from "./http/router";

export interface PageSpec {
  title: string;
  /** Inner HTML of the content column. */
  content: string;
  bodyClass?: string;
}

export interface LayoutDeps {
  origin: string;
}

/** "/premium_site_action-<name>.html?meth=…&yid=…&ynd=…&lang=…" plus `extra`, joined by "&" or "&amp;". */
export function actionHref(
  req: ServiceRequest,
  name: string,
  extra: Record<string, string> = {},
  opts: { amp?: boolean; meth?: "get" | "post" } = {},
): string {
  const fields = { meth: opts.meth ?? "post", yid: req.visit.yid, ynd: req.visit.ynd, lang: "zh", ...extra };
  return `/premium_site_action-${name}.html?${queryText(fields, opts.amp)}`;
}

const nav: [string, string][] = [
  ["/zh/", "首页"],
  ["/zh/checkstatus/", "订单查询"],
  ["/zh/reviews/", "评价"],
  ["/zh/feedback/", "联系我们"],
  ["/zh/account/", "个人账户"],
  ["/zh/userwallets/", "钱包"],
  ["/zh/userverify/", "身份认证"],
  ["/zh/security/", "安全设置"],
];

export function renderLayout(deps: LayoutDeps, req: ServiceRequest, page: PageSpec): string {
  const user = req.user;
  const returnUrl = `${deps.origin}${req.path}`;
  // The language switch comes first in the page: it is the first action link a scraper finds.
  const langLink = actionHref(
    req,
    "set_site_lang",
    { lang: req.visit.lang === "zh" ? "en" : "zh", return_url: returnUrl },
    { amp: true, meth: "get" },
  );
  const userLinks = user
    ? `<a href="/zh/account/" class="toplink_user"><span class="toplink_userlogin">${esc(user.login)}</span></a>
        <a href="${esc(actionHref(req, "logout", { return_url: `${deps.origin}/zh/` }, { meth: "get" }))}" class="toplink_logout">退出</a>`
    : `<a href="/zh/login/" class="toplink_login">登录</a> <a href="/zh/register/" class="toplink_register">注册</a>`;
  const menu = nav
    .map(([href, label]) => `<li class="menu-item${href === req.path ? " current-menu-item" : ""}"><a href="${href}">${label}</a></li>`)
    .join("");
  return `<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="UTF-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>${esc(page.title)} - Zentiro</title>
<link rel="stylesheet" href="/wp-content/themes/zentiro/style.css?ver=3.1" type="text/css" media="all">
</head>
<body class="${esc(page.bodyClass ?? "page")}">
<div id="container">
  <div class="toplinks">
    <div class="toplinks_lang"><a href="${langLink}" class="toplink_lang">${req.visit.lang === "zh" ? "English" : "中文"}</a></div>
    <div class="toplinks_user">${userLinks}</div>
  </div>
  <header class="header"><a href="/zh/" class="logo">Zentiro</a>
    <nav class="topmenu"><ul class="menu">${menu}</ul></nav>
  </header>
  <main class="content">
    <h1 class="page_title">${esc(page.title)}</h1>
${page.content}
  </main>
  <footer class="footer"><div class="copyright">© 2026 Zentiro</div></footer>
</div>
<script type="text/javascript">var premium_site = {"yid":"${esc(req.visit.yid)}","ynd":"${esc(req.visit.ynd)}"};</script>
</body>
</html>`;
}
