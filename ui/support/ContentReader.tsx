import { contentArticles, findContentArticle } from "./contentArticles";

export interface ContentReaderProps {
  activeContentId: string;
  onActiveContentChange: (id: string) => void;
}

export function ContentReader({ activeContentId, onActiveContentChange }: ContentReaderProps) {
  const article = findContentArticle(activeContentId);
  return (
    <section className="content-reader">
      <div className="content-picker" role="group" aria-label="内容分类">
        {contentArticles.map((item) => (
          <button
            key={item.id}
            type="button"
            className={item.id === article.id ? "active" : undefined}
            aria-pressed={item.id === article.id}
            onClick={() => onActiveContentChange(item.id)}
          >
            <small>{item.kicker}</small>
            <strong>{item.title}</strong>
          </button>
        ))}
      </div>
      <article className="content-article">
        <header className="content-hero">
          <div>
            <small className="eyebrow">{article.kicker}</small>
            <h3>{article.title}</h3>
            <p>{article.summary}</p>
          </div>
          <em>{article.badge}</em>
        </header>
        {article.sections.map((section) => (
          <section key={section.heading} className="content-section">
            <h4>{section.heading}</h4>
            {section.body.map((paragraph) => (
              <p key={paragraph}>{paragraph}</p>
            ))}
            {section.bullets && (
              <ul>
                {section.bullets.map((bullet) => (
                  <li key={bullet}>{bullet}</li>
                ))}
              </ul>
            )}
          </section>
        ))}
      </article>
    </section>
  );
}
