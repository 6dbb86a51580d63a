// Draws the onboarding media of the checklist and of the mind switcher's
// explanation into web/public, as draw-onboarding-media.mjs does for the
// explorer's: SVG scenes rendered in Chromium.
//   ic-onboarding-quillarion.png        a checklist step's icon when it has none
//   video-onboarding-mind-vs-area.webm  two minds apart, then areas of one mind
// Run again after changing a scene:
//   node scripts/draw-onboarding-extras.mjs
import { writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { recordWebm } from "./onboarding-video.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const requireWeb = createRequire(path.join(root, "web/package.json"));
const playwright = await import(
  pathToFileURL(requireWeb.resolve("playwright-core")).href
);
const chromium = playwright.chromium ?? playwright.default.chromium;
const publicDir = path.join(root, "web/public");

const ACCENT = ["#ECEEFC", "#C5CAF4", "#4354DD", "#283285"];
const FONT = `font-family="Inter, 'DejaVu Sans', sans-serif" font-weight="600"`;
const ease = (t) => (t < 0.5 ? 4 * t * t * t : 1 - (-2 * t + 2) ** 3 / 2);
const clamp = (t) => Math.min(1, Math.max(0, t));
const mix = (a, b, t) => a + (b - a) * t;
const svg = (w, h, body) =>
  `<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}" viewBox="0 0 ${w} ${h}">${body}</svg>`;

// The assistant's mark: a quill over a round badge in the accent colours.
function quillarionIcon() {
  return svg(
    32,
    32,
    `<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#9747FF"/><stop offset="1" stop-color="#4A56E0"/></linearGradient></defs>
     <circle cx="16" cy="16" r="15" fill="${ACCENT[0]}" stroke="${ACCENT[1]}"/>
     <path d="M22.5 7.5c-6 .5-10 4.5-11.5 11l-1.5 5 1 1 4.5-2c5.5-2 8-6.5 7.5-15z" fill="url(#g)"/>
     <path d="M10.5 23.5 18 14" stroke="#fff" stroke-width="1.2" stroke-linecap="round"/>`,
  );
}

// Two minds side by side with no line between them; then they merge into
// one mind whose areas are linked. t runs from 0 to 1 and loops.
function mindVsArea(t) {
  const join = ease(clamp((t - 0.4) / 0.25));
  const fade = 1 - ease(clamp((t - 0.9) / 0.1));
  const box = (x, w, label, opacity) =>
    `<g opacity="${opacity}"><rect x="${x}" y="18" width="${w}" height="110" rx="14" fill="#fff" stroke="${ACCENT[1]}" stroke-width="2"/>
     <text x="${x + 14}" y="40" font-size="12" ${FONT} fill="${ACCENT[3]}">${label}</text></g>`;
  const area = (x, y, fill, name) =>
    `<g transform="translate(${x},${y})"><rect x="-32" y="-14" width="64" height="28" rx="14" fill="${fill}"/>
     <text y="4" text-anchor="middle" font-size="10" ${FONT} fill="${ACCENT[3]}">${name}</text></g>`;
  const leftX = mix(70, 105, join);
  const rightX = mix(210, 175, join);
  return svg(
    280,
    146,
    box(20, 110, "Mind", 1 - join) +
      box(150, 110, "Mind", 1 - join) +
      box(20, 240, "Mind", join) +
      `<line x1="${leftX}" y1="86" x2="${rightX}" y2="86" stroke="${ACCENT[2]}" stroke-width="2" stroke-dasharray="4 4" opacity="${join * fade}"/>` +
      `<path d="M128 80l12 12M140 80l-12 12" stroke="#d6455d" stroke-width="2" stroke-linecap="round" opacity="${(1 - join) * fade}" transform="translate(0,0)"/>` +
      area(leftX, 86, "#FFF2E8", "Design") +
      area(rightX, 86, "#F5F3FF", "Hobby") +
      `<text x="140" y="142" text-anchor="middle" font-size="10" ${FONT} fill="${ACCENT[3]}">${join > 0.5 ? "areas of one mind link up" : "minds never link"}</text>`,
  );
}

const browser = await chromium.launch({
  executablePath: process.env.CORVEXA_CHROMIUM ?? "/usr/bin/chromium",
  args: ["--headless", "--no-sandbox", "--disable-gpu"],
});
try {
  const page = await browser.newPage({
    deviceScaleFactor: 2,
    viewport: { width: 400, height: 300 },
  });
  await page.setContent(
    `<body style="margin:0;background:transparent">${quillarionIcon()}</body>`,
  );
  await page.locator("svg").screenshot({
    path: path.join(publicDir, "ic-onboarding-quillarion.png"),
    omitBackground: true,
  });
  console.log("drew ic-onboarding-quillarion.png");

  const count = 120;
  const markups = Array.from({ length: count }, (_, i) => mindVsArea(i / count));
  writeFileSync(
    path.join(publicDir, "video-onboarding-mind-vs-area.webm"),
    await recordWebm(page, markups, 560, 292),
  );
  console.log("drew video-onboarding-mind-vs-area.webm");
} finally {
  await browser.close();
}
