/**
 * "404" drawn as three large figures with orbiting dots, in white on the
 * accent gradient, drawn for this client. Decorative; 400 pixels wide.
 */
export function NotFoundPicture({ width = 400, className }: { width?: number; className?: string }) {
  return (
    <svg
      className={className}
      width={width}
      height={(width * 180) / 400}
      viewBox="0 0 400 180"
      role="presentation"
      aria-hidden
      focusable="false"
    >
      <g fill="none" stroke="#ffffff" strokeWidth="18" strokeLinecap="round" strokeLinejoin="round">
        {/* 4 */}
        <path d="M92 150V30L28 116h92" />
        {/* 0, as an orbit with a planet */}
        <ellipse cx="200" cy="90" rx="46" ry="62" />
        {/* 4 */}
        <path d="M352 150V30l-64 86h92" />
      </g>
      <ellipse cx="200" cy="90" rx="80" ry="24" fill="none" stroke="#ffffff" strokeOpacity="0.55" strokeWidth="3" />
      <circle cx="272" cy="80" r="8" fill="#ffd36e" />
      <circle cx="130" cy="102" r="5" fill="#ffffff" />
      <g fill="#ffffff" opacity="0.7">
        <circle cx="24" cy="20" r="3" />
        <circle cx="384" cy="164" r="3" />
        <circle cx="250" cy="12" r="2.5" />
        <circle cx="150" cy="170" r="2.5" />
      </g>
    </svg>
  );
}
