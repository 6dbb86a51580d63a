import type { ReactNode } from 'react';

/** Three stacked cards, drawn for the library's empty states. */
function EmptyPicture() {
  return (
    <svg width="160" height="110" viewBox="0 0 160 110" role="presentation" aria-hidden focusable="false">
      <rect x="34" y="8" width="92" height="64" rx="10" fill="#ececf7" />
      <rect x="22" y="22" width="116" height="72" rx="12" fill="#dcdcf4" />
      <rect x="10" y="36" width="140" height="70" rx="12" fill="#ffffff" stroke="#c8c8ec" strokeWidth="2" />
      <rect x="24" y="52" width="56" height="8" rx="4" fill="#b8b8e8" />
      <rect x="24" y="68" width="104" height="6" rx="3" fill="#e4e4f4" />
      <rect x="24" y="82" width="80" height="6" rx="3" fill="#e4e4f4" />
    </svg>
  );
}

/** An illustration, a heading, lines of text and an optional action. */
export function EmptyPage({ title, lines, action }: { title: string; lines: string[]; action?: ReactNode }) {
  return (
    <div className="library-empty" data-testid="library-empty" data-screen="library">
      <span className="library-empty__picture" aria-hidden>
        <EmptyPicture />
      </span>
      <h2>{title}</h2>
      {lines.map((line) => (
        <p key={line}>{line}</p>
      ))}
      {action}
    </div>
  );
}
