import { useId } from 'react';

/** The assistant's sign beside its messages: a quill in a round accent badge, drawn for this client. */
export function AssistantSign({ size = 32 }: { size?: number }) {
  // Each sign on the page needs its own gradient id.
  const ground = `chat-assistant-sign-${useId().replace(/[^a-zA-Z0-9_-]/g, '')}`;
  return (
    <svg
      className="chat-assistant-sign"
      width={size}
      height={size}
      viewBox="0 0 32 32"
      role="img"
      aria-label="Quillarion"
      focusable="false"
    >
      <defs>
        <linearGradient id={ground} x1="0" y1="0" x2="1" y2="1">
          <stop offset="0%" stopColor="#8d8ff8" />
          <stop offset="100%" stopColor="#3b3fc4" />
        </linearGradient>
      </defs>
      <circle cx="16" cy="16" r="16" fill={`url(#${ground})`} />
      <path d="M22.5 8.5c-5 .6-9.2 4.6-10.4 10.2l-1.3 4.8 1 .5 2.3-3.6c3.9-.4 7.3-3.8 8.4-11.9z" fill="#ffffff" />
      <path d="M12.4 21.2l5.2-7.4" stroke="#5558e6" strokeWidth="1.1" strokeLinecap="round" />
    </svg>
  );
}
