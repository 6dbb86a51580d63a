// Draws the explorer's onboarding pictures and animations into web/public:
// each is an SVG scene drawn by a function of time, rendered in Chromium and
// saved as the popups load them (PNG pictures, a GIF animation, a looping
// WebM video). Run again after changing a scene:
//   node scripts/draw-onboarding-media.mjs
import { writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { recordWebm } from "./onboarding-video.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const requireWeb = createRequire(path.join(root, "web/package.json"));
const load = async (name) =>
  import(pathToFileURL(requireWeb.resolve(name)).href);
const playwright = await load("playwright-core");
const chromium = playwright.chromium ?? playwright.default.chromium;
const { GifWriter } = (await load("omggif")).default ?? (await load("omggif"));
const publicDir = path.join(root, "web/public");

// The product's colours: light fill, outline, strong and dark shades.
const C = {
  orange: ["#FFF2E8", "#FED7B6", "#FD7E14", "#984C0C"],
  blue: ["#E9F3FD", "#BADBF7", "#228BE6", "#14538A"],
  green: ["#F3FAE9", "#D0E4B5", "#66A80F", "#3D6509"],
  purple: ["#F5F3FF", "#DDD6FE", "#8B5CF6", "#533794"],
  teal: ["#E8F7F9", "#B6E5EB", "#15AABF", "#0D6673"],
  accent: ["#ECEEFC", "#C5CAF4", "#4354DD", "#283285"],
};
const INK = "#060a22";
const FONT = `font-family="Inter, 'DejaVu Sans', sans-serif" font-weight="500"`;
const ease = (t) => (t < 0.5 ? 4 * t * t * t : 1 - (-2 * t + 2) ** 3 / 2);
const clamp = (t) => Math.min(1, Math.max(0, t));
const mix = (a, b, t) => a + (b - a) * t;

function gradientDefs() {
  return `<linearGradient id="suggest" x1="0" y1="0" x2="1" y2="1">
    <stop offset="5%" stop-color="#9747FF"/><stop offset="100%" stop-color="#4A56E0"/></linearGradient>`;
}

/** A stadium-shaped area tile with its name. */
function pill(x, y, w, name, colour, opts = {}) {
  const h = w / 2;
  const [light, line, , dark] = C[colour];
  const suggested = opts.suggested;
  const stroke = suggested ? "url(#suggest)" : line;
  const text = suggested ? "url(#suggest)" : dark;
  const size = Math.max(10, Math.min(15, w / 7));
  const bolt = suggested
    ? `<path transform="translate(${-w * 0.3},${-size * 0.55}) scale(${size / 20})" d="M11.6 1.5 3.9 11.6h5.6l-1.2 7.9 7.8-10.3h-5.7z" fill="url(#suggest)"/>`
    : "";
  const close = opts.close
    ? `<g transform="translate(${w / 2.5},${-h / 2.5})"><circle r="${Math.min(0.25 * h, 10)}" fill="#fff" stroke="${C.accent[0]}"/>
       <path d="M-3-3 3 3M-3 3 3-3" stroke="${C.accent[3]}" stroke-linecap="round"/></g>`
    : "";
  return `<g transform="translate(${x},${y})" opacity="${opts.opacity ?? 1}">
    <rect x="${-w / 2}" y="${-h / 2}" width="${w}" height="${h}" rx="${h / 2}" fill="${suggested ? C.accent[0] : light}"
      stroke="${stroke}" ${suggested ? 'stroke-dasharray="10 2"' : ""} stroke-width="${opts.strong ? 2 : 1}"/>
    ${bolt}<text x="${suggested ? size * 0.5 : 0}" y="${size * 0.36}" text-anchor="middle" font-size="${size}" ${FONT} fill="${text}">${name}</text>
    ${close}</g>`;
}

/** A round item vertex with a small page drawn in it. */
function item(x, y, r, colour, opacity = 1) {
  const [light, line, , dark] = C[colour];
  return `<g transform="translate(${x},${y})" opacity="${opacity}">
    <circle r="${r}" fill="${light}" stroke="${line}"/>
    <path d="M${-r * 0.3} ${-r * 0.4}h${r * 0.45}l${r * 0.18} ${r * 0.18}v${r * 0.62}h${-r * 0.63}z" fill="none" stroke="${dark}" stroke-width="1.4" stroke-linejoin="round"/>
    </g>`;
}

const svg = (w, h, body) =>
  `<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}" viewBox="0 0 ${w} ${h}">
  <defs>${gradientDefs()}</defs><rect width="${w}" height="${h}" rx="10" fill="#F7F8FC"/>${body}</svg>`;

// "Introducing Areas": a small mosaic of areas around a mind.
function introducingAreas() {
  return svg(
    280,
    150,
    [
      pill(140, 75, 104, "Work", "blue", { strong: true }),
      pill(62, 40, 78, "Health", "green"),
      pill(222, 42, 84, "Travel", "orange"),
      pill(56, 112, 76, "Music", "purple"),
      pill(226, 110, 80, "Recipes", "teal"),
    ].join(""),
  );
}

// "Insights Panel": the sidebar's three lists with a few cards.
function insightPanel() {
  const card = (y, name, colour, chip, warn) => {
    const dark = C[colour][3];
    return `<g transform="translate(28,${y})"><rect width="224" height="26" rx="8" fill="#fff" stroke="${warn ? "#F5A524" : "#E4E6EF"}"/>
      <text x="10" y="17" font-size="11" ${FONT} fill="${dark}">${name}</text>
      <rect x="${warn ? 96 : 116}" y="6" width="${warn ? 120 : 100}" height="14" rx="7" fill="${warn ? "#FFF4E0" : C.accent[0]}"/>
      <text x="${warn ? 156 : 166}" y="16" text-anchor="middle" font-size="8" ${FONT} fill="${warn ? "#9A5B00" : C.accent[3]}">${chip}</text></g>`;
  };
  const heading = (y, text, gradient) =>
    `<text x="28" y="${y}" font-size="10" ${FONT} fill="${gradient ? "url(#suggest)" : INK}" letter-spacing="0.3">${text}</text>`;
  return svg(
    280,
    150,
    `<rect x="16" y="6" width="248" height="140" rx="10" fill="#fff" stroke="#E4E6EF"/>` +
      heading(22, "AI Hints Available", true) +
      card(27, "Recipes", "teal", "3 AI HINTS") +
      heading(66, "Last Updated") +
      card(71, "Work", "blue", "12 items · 2 days") +
      heading(110, "Abandoned") +
      card(115, "Music", "purple", "Abandoned for 5 months", true),
  );
}

// "Smart Area Suggestions": a suggested tile is clicked and joins the mind;
// another one's "x" is clicked and it goes away. t runs from 0 to 1.
function smartSuggestions(t) {
  const accept = ease(clamp((t - 0.2) / 0.2));
  const reject = ease(clamp((t - 0.55) / 0.15));
  const rest = ease(clamp((t - 0.7) / 0.15));
  const pointer = (x, y, down) =>
    `<g transform="translate(${x},${y}) scale(${down ? 0.9 : 1})"><path d="M0 0v15l4-4 3 7 3-1.3-3-6.7h6z" fill="#fff" stroke="${INK}" stroke-width="1.2" stroke-linejoin="round"/></g>`;
  // The pointer goes to the first suggestion, then to the second's "x".
  let px;
  let py;
  if (t < 0.2) {
    px = mix(250, 92, ease(t / 0.2));
    py = mix(150, 62, ease(t / 0.2));
  } else if (t < 0.45) {
    px = 92;
    py = 62;
  } else if (t < 0.58) {
    const k = ease((t - 0.45) / 0.13);
    px = mix(92, 229, k);
    py = mix(62, 98, k);
  } else {
    px = 229;
    py = 98;
  }
  const first =
    accept < 1
      ? pill(82, 58, 100, "Recipes", "teal", {
          suggested: true,
          close: true,
          opacity: 1 - accept,
        })
      : "";
  const accepted = pill(82, 58, 100, "Recipes", "teal", { opacity: accept });
  const second = pill(206, 108, 92, "Fitness", "green", {
    suggested: true,
    close: true,
    opacity: 1 - reject,
  });
  const workX = mix(200, 186, rest);
  const workY = mix(50, 82, rest);
  return svg(
    280,
    160,
    pill(workX, workY, 96, "Work", "blue") +
      pill(mix(90, 104, rest), 124, 84, "Travel", "orange") +
      accepted +
      first +
      (reject < 1 ? second : "") +
      pointer(px, py, (t > 0.18 && t < 0.24) || (t > 0.55 && t < 0.6)),
  );
}

// "Area relations": an item moves into both Design and Hobby, and the two
// areas become joined through it. t runs from 0 to 1 and loops.
function areaRelations(t) {
  const come = ease(clamp(t / 0.35));
  const link = ease(clamp((t - 0.35) / 0.2));
  const fade = 1 - ease(clamp((t - 0.85) / 0.15));
  const ix = 140;
  const iy = mix(-20, 84, come);
  const line = (x1, y1, x2, y2, k, colour) =>
    `<line x1="${x1}" y1="${y1}" x2="${mix(x1, x2, k)}" y2="${mix(y1, y2, k)}" stroke="${colour}" stroke-width="2" stroke-linecap="round" opacity="${fade}"/>`;
  return svg(
    280,
    141,
    line(66, 60, ix, iy, link, C.orange[1]) +
      line(214, 60, ix, iy, link, C.purple[1]) +
      `<path d="M66 60 Q140 ${mix(60, 22, link)} 214 60" fill="none" stroke="${C.accent[2]}" stroke-width="2" stroke-dasharray="4 4" opacity="${link * fade}"/>` +
      pill(66, 60, 96, "Design", "orange") +
      pill(214, 60, 96, "Hobby", "purple") +
      item(ix, iy, 17, "accent", fade) +
      `<text x="140" y="128" text-anchor="middle" font-size="10" ${FONT} fill="${C.accent[3]}" opacity="${link * fade}">related through one item</text>`,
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

  // Pictures: the scene at twice its size.
  for (const [file, scene] of [
    ["img-onboarding-introducing-areas.png", introducingAreas()],
    ["img-onboarding-insight-panel.png", insightPanel()],
  ]) {
    await page.setContent(
      `<body style="margin:0;background:transparent">${scene}</body>`,
    );
    await page
      .locator("svg")
      .screenshot({ path: path.join(publicDir, file), omitBackground: true });
    console.log(`drew ${file}`);
  }

  // Frames of a scene as RGBA pixels, drawn through an image on a canvas.
  const frames = async (scene, count, scale) => {
    const out = [];
    for (let i = 0; i < count; ++i) {
      const pixels = await page.evaluate(
        async ({ markup, k }) => {
          const img = new Image();
          img.src = `data:image/svg+xml,${encodeURIComponent(markup)}`;
          await img.decode();
          const canvas = document.createElement("canvas");
          canvas.width = img.width * k;
          canvas.height = img.height * k;
          const ctx = canvas.getContext("2d");
          ctx.fillStyle = "#ffffff";
          ctx.fillRect(0, 0, canvas.width, canvas.height);
          ctx.drawImage(img, 0, 0, canvas.width, canvas.height);
          return {
            w: canvas.width,
            h: canvas.height,
            data: Array.from(
              ctx.getImageData(0, 0, canvas.width, canvas.height).data,
            ),
          };
        },
        { markup: scene(i / count), k: scale },
      );
      out.push(pixels);
    }
    return out;
  };

  // The animation as a GIF: one palette of the frames' most frequent colours.
  {
    const shots = await frames(smartSuggestions, 48, 2);
    const { w, h } = shots[0];
    const counts = new Map();
    const key = (d, i) =>
      ((d[i] >> 3) << 10) | ((d[i + 1] >> 3) << 5) | (d[i + 2] >> 3);
    for (const s of shots)
      for (let i = 0; i < s.data.length; i += 4)
        counts.set(key(s.data, i), (counts.get(key(s.data, i)) ?? 0) + 1);
    const palette = [...counts.entries()]
      .sort((a, b) => b[1] - a[1])
      .slice(0, 256)
      .map(([k]) => k);
    while (palette.length < 256) palette.push(0);
    const rgb = palette.map(
      (k) =>
        (((k >> 10) & 31) << 19) | (((k >> 5) & 31) << 11) | ((k & 31) << 3),
    );
    const nearest = new Map();
    const indexOf = (k) => {
      let best = nearest.get(k);
      if (best !== undefined) return best;
      let bestD = Infinity;
      for (let p = 0; p < palette.length; ++p) {
        const q = palette[p];
        const d =
          (((q >> 10) & 31) - ((k >> 10) & 31)) ** 2 +
          (((q >> 5) & 31) - ((k >> 5) & 31)) ** 2 +
          ((q & 31) - (k & 31)) ** 2;
        if (d < bestD) {
          bestD = d;
          best = p;
        }
      }
      nearest.set(k, best);
      return best;
    };
    const buffer = Buffer.alloc(w * h * shots.length + 1024 * 1024);
    const gif = new GifWriter(buffer, w, h, { loop: 0, palette: rgb });
    for (const s of shots) {
      const indexed = new Uint8Array(w * h);
      for (let i = 0, p = 0; i < s.data.length; i += 4, ++p)
        indexed[p] = indexOf(key(s.data, i));
      gif.addFrame(0, 0, w, h, indexed, { delay: 7 });
    }
    writeFileSync(
      path.join(publicDir, "video-onboarding-smart-area-suggestions.gif"),
      buffer.subarray(0, gif.end()),
    );
    console.log("drew video-onboarding-smart-area-suggestions.gif");
  }

  // The looping video as WebM, recorded from a canvas in real time.
  {
    const count = 120;
    const markups = Array.from({ length: count }, (_, i) =>
      areaRelations(i / count),
    );
    writeFileSync(
      path.join(publicDir, "video-onboarding-area-relations.webm"),
      await recordWebm(page, markups, 560, 282),
    );
    console.log("drew video-onboarding-area-relations.webm");
  }
} finally {
  await browser.close();
}
