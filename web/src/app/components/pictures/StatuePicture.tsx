/**
 * The assistant's statue: a classical bust on a plinth, in the accent
 * colours, drawn for this client. Decorative.
 */
export function StatuePicture({ size = 326, className }: { size?: number; className?: string }) {
  return (
    <svg
      className={className}
      width={size}
      height={size}
      viewBox="0 0 326 326"
      role="presentation"
      aria-hidden
      focusable="false"
    >
      <defs>
        <linearGradient id="statue-stone" x1="0" y1="0" x2="1" y2="1">
          <stop offset="0%" stopColor="#ffffff" />
          <stop offset="100%" stopColor="#c5caf4" />
        </linearGradient>
        <linearGradient id="statue-shade" x1="0" y1="0" x2="0" y2="1">
          <stop offset="0%" stopColor="#e3e5fa" />
          <stop offset="100%" stopColor="#8d93e8" />
        </linearGradient>
      </defs>
      {/* plinth */}
      <rect x="83" y="268" width="160" height="42" rx="6" fill="url(#statue-shade)" />
      <rect x="71" y="300" width="184" height="18" rx="5" fill="#6f76de" />
      {/* shoulders and drapery */}
      <path d="M58 272c6-48 40-76 105-76s99 28 105 76z" fill="url(#statue-stone)" stroke="#9aa1ec" strokeWidth="2" />
      <path d="M104 214c20 22 38 56 44 58M222 214c-20 22-38 56-44 58" fill="none" stroke="#aab0f0" strokeWidth="3" />
      <path d="M90 236c30 10 58 28 70 36" fill="none" stroke="#aab0f0" strokeWidth="2" />
      {/* neck */}
      <path d="M141 160h44v44c-8 8-36 8-44 0z" fill="url(#statue-stone)" stroke="#9aa1ec" strokeWidth="2" />
      {/* head */}
      <ellipse cx="163" cy="112" rx="46" ry="56" fill="url(#statue-stone)" stroke="#9aa1ec" strokeWidth="2" />
      {/* curls */}
      <g fill="#dfe2fb" stroke="#9aa1ec" strokeWidth="2">
        <circle cx="126" cy="74" r="14" />
        <circle cx="146" cy="60" r="15" />
        <circle cx="170" cy="56" r="15" />
        <circle cx="193" cy="64" r="14" />
        <circle cx="206" cy="84" r="12" />
        <circle cx="119" cy="96" r="11" />
      </g>
      {/* closed eyes, nose and a calm mouth */}
      <path d="M140 116q8 6 16 0M172 116q8 6 16 0" fill="none" stroke="#6f76de" strokeWidth="3" strokeLinecap="round" />
      <path d="M164 120v18q-4 4-8 2" fill="none" stroke="#8d93e8" strokeWidth="2.5" strokeLinecap="round" />
      <path d="M151 150q12 7 24 0" fill="none" stroke="#6f76de" strokeWidth="3" strokeLinecap="round" />
      {/* a spark of thought */}
      <path d="M238 54l6 14 14 6-14 6-6 14-6-14-14-6 14-6z" fill="#ffd36e" />
    </svg>
  );
}
