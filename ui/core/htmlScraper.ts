// Service markup is read through an inert document: DOMParser runs no script and loads no
// image, and nothing parsed here is ever put into the live page.
import { collapseSpaces } from "./messages";

export type ScrapeRoot = ParentNode | null | undefined;

export function parseHtml(html: string): Document {
  return new DOMParser().parseFromString(html, "text/html");
}

export function queryFirst(root: ScrapeRoot, selector: string): Element | null {
  return root ? root.querySelector(selector) : null;
}

export function queryAll(root: ScrapeRoot, selector: string): Element[] {
  return root ? [...root.querySelectorAll(selector)] : [];
}

/** The node's text with white-space runs collapsed and trimmed; "" for no node. */
export function textOf(node: Node | null | undefined): string {
  return collapseSpaces(node?.textContent);
}

/** The text of the first match of the selector inside the root. */
export function queryText(root: ScrapeRoot, selector: string): string {
  return textOf(queryFirst(root, selector));
}

/** An attribute exactly as written; "" when the element or the attribute is missing. */
export function rawAttr(element: Element | null | undefined, name: string): string {
  return element?.getAttribute(name) ?? "";
}

/** An attribute with white-space runs collapsed and trimmed. */
export function attrText(element: Element | null | undefined, name: string): string {
  return collapseSpaces(element?.getAttribute(name));
}

/** The collapsed attribute of the first match of the selector inside the root. */
export function queryAttr(root: ScrapeRoot, selector: string, name: string): string {
  return attrText(queryFirst(root, selector), name);
}

/** The value of the first CSS url(...) in a style text, without matching quotes. */
export function firstCssUrl(style: string): string | undefined {
  const match = /url\(\s*(["']?)(.*?)\1\s*\)/i.exec(style);
  const value = match?.[2].trim();
  return value ? value : undefined;
}
