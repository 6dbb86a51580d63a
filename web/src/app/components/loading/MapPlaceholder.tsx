/** The pulsing outline of a map, drawn while a map is not ready; at most 720 px wide. */
export function MapPlaceholder() {
  return (
    <svg className="map-placeholder" viewBox="0 0 720 420" role="presentation" aria-hidden focusable="false">
      <g fill="#eceef4">
        <rect x="40" y="40" width="250" height="150" rx="14" />
        <rect x="310" y="40" width="170" height="210" rx="14" />
        <rect x="500" y="40" width="180" height="120" rx="14" />
        <rect x="40" y="210" width="120" height="170" rx="14" />
        <rect x="180" y="210" width="110" height="90" rx="14" />
        <rect x="500" y="180" width="180" height="200" rx="14" />
        <rect x="180" y="320" width="300" height="60" rx="14" />
        <rect x="310" y="270" width="170" height="30" rx="10" />
      </g>
    </svg>
  );
}
