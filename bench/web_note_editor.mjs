#!/usr/bin/env node
// The note editor on the item page in Debian's chromium, with a long note.
//
//   node bench/web_note_editor.mjs [--runs 3] [--blocks 10000] [--keys 100]
//
// Starts build/server/corvexa-server on a loopback port with a fresh data
// directory, seeds one account, and stores a note of --blocks top-level
// blocks (bench/richtext_documents.mjs, already normal) and an empty note.
// In each run, in a new chromium profile with a stored session:
//   - open: from the navigation start of the item page's reload to the
//     last block of the note drawn (the frame after it appeared), then to
//     the caret in the text after a click (focus and selection in the body);
//   - keys: --keys single characters typed one by one in the middle of the
//     long note; for each, from the keydown's time stamp to the start of the
//     frame that draws the changed text (requestAnimationFrame after the
//     mutation), with the Event Timing API's count of keystrokes whose
//     interaction took 16 ms or more to the next paint;
//   - paste: 1 MB of HTML (headings, marked paragraphs, lists, links)
//     pasted into the empty note, from the paste event to the frame after
//     its last paragraph appeared; page errors are counted.
// Each figure is the median of the runs. A measurement: it asserts nothing.
import { execFileSync, spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdtemp, rm } from "node:fs/promises";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { makeDocument } from "./richtext_documents.mjs";

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const require = createRequire(path.join(repo, "web", "package.json"));
const { chromium } = require("playwright-core");

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at >= 0 && process.argv[at + 1] ? process.argv[at + 1] : fallback;
};
const runs = Number(option("--runs", "3"));
const blocks = Number(option("--blocks", "10000"));
const keys = Number(option("--keys", "100"));
const serverBin =
  process.env.CORVEXA_SERVER_BIN ??
  path.join(repo, "build", "server", "corvexa-server");
const chromiumPath = process.env.CORVEXA_CHROMIUM ?? "/usr/bin/chromium";
const webDist = path.join(repo, "web", "dist");
for (const file of [serverBin, path.join(webDist, "index.html")]) {
  if (!existsSync(file)) {
    console.log(
      `web_note_editor: ${file} is missing; build the server and web/dist first`,
    );
    process.exit(0);
  }
}

const FLAGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];
const EMAIL = "bench@example.com";
const PASSWORD = "bench password";

const dataDir = await mkdtemp(path.join(tmpdir(), "corvexa-bench-editor-"));
const seeded = JSON.parse(
  execFileSync(serverBin, [
    "seed",
    "--email",
    EMAIL,
    "--password",
    PASSWORD,
    "--items",
    "2",
    "--areas",
    "1",
    "--memberships",
    "0",
    "--relations",
    "0",
    "--data-dir",
    dataDir,
  ]).toString(),
);
const mindId = seeded.minds[0].id;

const server = spawn(
  serverBin,
  [
    "--port",
    "0",
    "--host",
    "127.0.0.1",
    "--data-dir",
    dataDir,
    "--web-dir",
    webDist,
  ],
  {
    stdio: ["ignore", "pipe", "ignore"],
  },
);
const base = await new Promise((resolve, reject) => {
  createInterface({ input: server.stdout }).on("line", (line) => {
    const m = /^Corvexa server listening on (http:\/\/\S+)$/.exec(line);
    if (m) resolve(m[1].replace(/\/$/, ""));
  });
  server.once("exit", (code) => reject(new Error(`server exited (${code})`)));
});

const login = await (
  await fetch(`${base}/core/auth/login`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({
      username: EMAIL,
      password: PASSWORD,
      application: "vantrel",
    }),
  })
).json();
const {
  id_token: idToken,
  access_token: accessToken,
  refresh_token: refreshToken,
} = login.data;
const kbToken = (
  await (
    await fetch(`${base}/core/knowledge-base/${mindId}/token`, {
      headers: { Authorization: `Bearer ${idToken}` },
    })
  ).json()
).data.kb_token;

// The item page's explanation stays away.
await fetch(
  `${base}/core/onboarding/steps/ORGANIZE_YOUR_ITEMS_POPUP/complete`,
  {
    method: "POST",
    headers: { Authorization: `Bearer ${idToken}` },
  },
);

async function newNode(name, contents) {
  const response = await fetch(`${base}/core/node`, {
    method: "POST",
    headers: {
      Authorization: `Bearer ${idToken}`,
      "X-Zelph-KB-Token": kbToken,
      "Content-Type": "application/json",
    },
    body: JSON.stringify({
      name,
      color: "accent",
      icon: "NoteDefault",
      contents,
    }),
  });
  if (response.status >= 300)
    throw new Error(`node: ${response.status} ${await response.text()}`);
  return (await response.json()).data.id;
}
const document = makeDocument(blocks, 0);
// A last block to wait for.
document.push({
  type: "paragraph",
  children: [{ text: "The very end of the note" }],
});
const longId = await newNode("Long note", document);

const session = JSON.stringify({
  idToken: JSON.stringify(idToken),
  accessToken: JSON.stringify(accessToken),
  refreshToken: JSON.stringify(refreshToken),
  refreshTokenObtained: String(Date.now()),
  loading: "true",
  _persist: '{"version":1,"rehydrated":true}',
});

// About 1 MB of HTML as a web page pastes it.
function pasteHtml() {
  const parts = [];
  let size = 0;
  for (let i = 0; size < 1024 * 1024; i += 1) {
    const part =
      i % 10 === 0
        ? `<h2>Section ${i}</h2>`
        : i % 10 === 5
          ? `<ul><li>point ${i} <em>with marks</em></li><li>another <a href="https://example.com/${i}">link</a></li></ul>`
          : `<p>Paragraph ${i} with <strong>strong</strong>, <em>emphasis</em> and <code>code</code> in a longer run of plain words that fills the line.</p>`;
    parts.push(part);
    size += part.length;
  }
  parts.push("<p>The end of the pasted page</p>");
  return `<html><body>${parts.join("")}</body></html>`;
}
const html = pasteHtml();

const median = (values) =>
  [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[
    Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)
  ];
};
const results = {
  drawn: [],
  caret: [],
  keyMedian: [],
  keyP95: [],
  keyMax: [],
  slowKeys: [],
  paste: [],
  pasteErrors: [],
};

for (let run = 0; run < runs; run++) {
  const phase = (what) => process.stderr.write(`run ${run + 1}: ${what}\n`);
  const profile = await mkdtemp(path.join(tmpdir(), "corvexa-bench-profile-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    args: FLAGS,
  });
  const page = await context.newPage();
  let pageErrors = 0;
  page.on("pageerror", () => (pageErrors += 1));
  await page.setViewportSize({ width: 1440, height: 900 });
  await page.addInitScript((stored) => {
    if (!sessionStorage.getItem("bench:seeded")) {
      sessionStorage.setItem("bench:seeded", "1");
      localStorage.setItem("persist:session", stored);
    }
  }, session);
  await page.addInitScript(() => {
    window.__bench = { drawnAt: null };
    const watch = () => {
      if (window.__bench.drawnAt !== null) return;
      // The last block, inside the editor's runs of blocks if there are any.
      let last = document.querySelector(
        '[data-testid="item-body-editor"]',
      )?.lastElementChild;
      while (last?.hasAttribute("data-slate-chunk"))
        last = last.lastElementChild;
      if (last?.textContent?.includes("The very end of the note")) {
        requestAnimationFrame(
          () => (window.__bench.drawnAt ??= performance.now()),
        );
      }
    };
    new MutationObserver(watch).observe(document, {
      childList: true,
      subtree: true,
    });
  });

  phase("first open");
  await page.goto(`${base}/${mindId}/library/${longId}`);
  await page.waitForFunction(() => window.__bench?.drawnAt !== null, null, {
    timeout: 120_000,
  });
  phase("reload");
  await page.reload();
  await page.waitForFunction(() => window.__bench?.drawnAt !== null, null, {
    timeout: 120_000,
  });
  results.drawn.push(await page.evaluate(() => window.__bench.drawnAt));

  // The caret: a click in the first paragraph, to focus and a selection inside the body.
  const caret = await page.evaluate(
    () =>
      new Promise((resolve) => {
        const body = document.querySelector('[data-testid="item-body-editor"]');
        const target = body.querySelector("p");
        const start = performance.now();
        document.addEventListener(
          "selectionchange",
          () => requestAnimationFrame(() => resolve(performance.now() - start)),
          { once: true },
        );
        const r = target.getBoundingClientRect();
        target.dispatchEvent(
          new MouseEvent("mousedown", {
            bubbles: true,
            clientX: r.left + 4,
            clientY: r.top + 4,
          }),
        );
        const range = document.createRange();
        range.setStart(target.firstChild, 0);
        body.focus();
        getSelection().removeAllRanges();
        getSelection().addRange(range);
        target.dispatchEvent(
          new MouseEvent("mouseup", {
            bubbles: true,
            clientX: r.left + 4,
            clientY: r.top + 4,
          }),
        );
      }),
  );
  results.caret.push(caret);

  phase("keys");
  // The caret in the middle of the note, in a top-level paragraph.
  const middle = page
    .getByTestId("item-body-editor")
    .locator('p:not([data-slate-node="element"] p)')
    .nth(Math.floor(blocks / 12));
  await middle.scrollIntoViewIfNeeded();
  await middle.click();
  await page.keyboard.press("End");
  await page.evaluate(() => {
    const body = document.querySelector('[data-testid="item-body-editor"]');
    window.__keys = { pending: null, latencies: [], slow: 0 };
    body.addEventListener(
      "keydown",
      (e) => (window.__keys.pending = e.timeStamp),
      true,
    );
    new MutationObserver(() => {
      const at = window.__keys.pending;
      if (at === null) return;
      window.__keys.pending = null;
      requestAnimationFrame((frame) =>
        window.__keys.latencies.push(frame - at),
      );
    }).observe(body, { childList: true, subtree: true, characterData: true });
    new PerformanceObserver((list) => {
      for (const e of list.getEntries())
        if (e.name === "keydown" && e.duration >= 16) window.__keys.slow += 1;
    }).observe({ type: "event", durationThreshold: 16, buffered: false });
  });
  for (let i = 0; i < keys; i++) {
    await page.keyboard.type("abcdefghij"[i % 10]);
    await page.waitForTimeout(40);
  }
  await page.waitForTimeout(300);
  const keyStats = await page.evaluate(() => window.__keys);
  results.keyMedian.push(median(keyStats.latencies));
  results.keyP95.push(percentile(keyStats.latencies, 95));
  results.keyMax.push(Math.max(...keyStats.latencies));
  results.slowKeys.push(keyStats.slow);

  phase("paste");
  const emptyId = await newNode(`Paste target ${run}`, [
    { type: "paragraph", children: [{ text: "" }] },
  ]);
  await page.goto(`${base}/${mindId}/library/${emptyId}`);
  const body = page.getByTestId("item-body-editor");
  await body.waitFor({ timeout: 60_000 });
  await body.click();
  const before = pageErrors;
  const pasted = await body.evaluate(
    (field, text) =>
      new Promise((resolve) => {
        const start = performance.now();
        const done = () => {
          if (!field.textContent.includes("The end of the pasted page"))
            return false;
          requestAnimationFrame(() => resolve(performance.now() - start));
          return true;
        };
        const observer = new MutationObserver(
          () => done() && observer.disconnect(),
        );
        observer.observe(field, {
          childList: true,
          subtree: true,
          characterData: true,
        });
        const data = new DataTransfer();
        data.setData("text/html", text);
        data.setData("text/plain", "pasted");
        field.dispatchEvent(
          new InputEvent("beforeinput", {
            inputType: "insertFromPaste",
            dataTransfer: data,
            bubbles: true,
            cancelable: true,
          }),
        );
        setTimeout(() => resolve(-1), 30_000);
      }),
    html,
  );
  results.paste.push(pasted);
  results.pasteErrors.push(pageErrors - before);
  await context.close();
  await rm(profile, { recursive: true, force: true });
}

server.kill("SIGTERM");
await new Promise((resolve) => server.once("exit", resolve));
await rm(dataDir, { recursive: true, force: true });

const ms = (v) => `${v.toFixed(1)} ms`;
console.log(`note editor, ${blocks} blocks, ${runs} runs (medians)`);
console.log(
  `  open: last block drawn       ${ms(median(results.drawn))} after the navigation start`,
);
console.log(`  open: caret after a click    ${ms(median(results.caret))}`);
console.log(
  `  keys (${keys}): median ${ms(median(results.keyMedian))}, p95 ${ms(median(results.keyP95))}, worst ${ms(median(results.keyMax))}, ${median(results.slowKeys)} at 16 ms or more (Event Timing)`,
);
console.log(
  `  paste ${(html.length / 1024 / 1024).toFixed(2)} MB of HTML: ${results.paste.some((v) => v < 0) ? "not drawn within 30 s" : ms(median(results.paste))}, page errors ${Math.max(...results.pasteErrors)}`,
);
