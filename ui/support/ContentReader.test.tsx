import { fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it } from "vitest";
import { ContentReader } from "./ContentReader";
import { contentArticles } from "./contentArticles";

function Reader({ initial }: { initial: string }) {
  const [id, setId] = useState(initial);
  return <ContentReader activeContentId={id} onActiveContentChange={setId} />;
}

describe("content articles", () => {
  it("are the four built-in ones, each with a head and sections that say something", () => {
    expect(contentArticles.map((article) => article.id)).toEqual(["faq", "aml-kyc", "terms", "affiliate"]);
    for (const article of contentArticles) {
      for (const key of ["title", "kicker", "summary", "badge"] as const) expect(article[key].trim()).not.toBe("");
      expect(article.sections.length).toBeGreaterThan(0);
      for (const section of article.sections) {
        expect(section.heading.trim()).not.toBe("");
        expect(section.body.length).toBeGreaterThan(0);
        for (const text of [...section.body, ...(section.bullets ?? [])]) expect(text.trim()).not.toBe("");
      }
    }
  });
});

describe("ContentReader", () => {
  const activeButton = (container: HTMLElement) => container.querySelector(".content-picker button.active")!;

  it("shows the chosen article and switches on a press", () => {
    const { container } = render(<Reader initial="faq" />);
    expect(screen.getByRole("heading", { level: 3 }).textContent).toBe("常见问题");
    expect(container.querySelectorAll(".content-section")).toHaveLength(3);
    fireEvent.click(screen.getByRole("button", { name: /AML \/ KYC/ }));
    expect(screen.getByRole("heading", { level: 3 }).textContent).toBe("AML / KYC");
    expect(screen.getAllByRole("heading", { level: 4 }).map((h) => h.textContent)).toEqual(["认证前置资料", "风控处理", "本地安全"]);
    expect(activeButton(container).textContent).toBe("VerificationAML / KYC");
  });

  it("falls back to the first article for an unknown id; a section without bullets has no list", () => {
    const { container } = render(<Reader initial="missing" />);
    expect(screen.getByRole("heading", { level: 3 }).textContent).toBe("常见问题");
    expect(activeButton(container).textContent).toBe("FAQ常见问题");
    const captcha = container.querySelectorAll(".content-section")[2] as HTMLElement;
    expect(within(captcha).queryByRole("list")).toBeNull();
    expect(within(container.querySelectorAll(".content-section")[0] as HTMLElement).getAllByRole("listitem")).toHaveLength(3);
  });
});
