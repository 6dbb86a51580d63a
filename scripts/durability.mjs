#!/usr/bin/env node
// The durability run: the server is killed with SIGKILL while clients write,
// then started again on the same data directory, several times over. After
// each restart every item whose creation the server acknowledged (a 200
// answer) must be in the mind, and at the end SQLite's integrity check of the
// database must say "ok".
//
//   node scripts/durability.mjs [--rounds 5] [--clients 8] [--server build/server/corvexa-server]
//
// Each round: the server starts, the clients sign in and create items as fast
// as they can, the server is killed 1–3 s later at a random moment, started
// again, and the mind's compact read is compared with the acknowledged ids.
// Exits 0 when nothing acknowledged was lost and the database is sound, 1
// otherwise. Needs the built server and the sqlite3 program.
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 && process.argv[at + 1] ? process.argv[at + 1] : fallback;
}

const rounds = Number(option("rounds", "5"));
const clients = Number(option("clients", "8"));
const serverProgram = path.resolve(
  option("server", path.join(root, "build/server/corvexa-server")),
);
const email = "durability@example.com";
const password = "durability password";

const work = mkdtempSync(path.join(tmpdir(), "corvexa-durability-"));
const dataDir = path.join(work, "data");
const webDir = path.join(work, "web");
mkdirSync(webDir);
writeFileSync(
  path.join(webDir, "index.html"),
  "<!doctype html><title>durability</title>",
);
const serverArgs = [
  "--host",
  "127.0.0.1",
  "--data-dir",
  dataDir,
  "--web-dir",
  webDir,
];

function seedMind() {
  const run = spawnSync(
    serverProgram,
    [
      "seed",
      "--email",
      email,
      "--password",
      password,
      "--items",
      "1",
      "--areas",
      "1",
      "--memberships",
      "0",
      "--relations",
      "0",
      ...serverArgs,
    ],
    { encoding: "utf8" },
  );
  if (run.status !== 0)
    throw new Error(`seed failed (${run.status}): ${run.stderr}`);
  return JSON.parse(run.stdout.trim().split("\n").pop()).minds[0].id;
}

/** Starts the server; resolves with its address and process once it listens. */
function startServer() {
  const child = spawn(serverProgram, ["--port", "0", ...serverArgs], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stderr = "";
  child.stderr.on("data", (chunk) => (stderr += chunk));
  return new Promise((resolve, reject) => {
    const timer = setTimeout(
      () => reject(new Error(`no ready line\n${stderr}`)),
      20_000,
    );
    createInterface({ input: child.stdout }).on("line", (line) => {
      const ready = /^Corvexa server listening on (\S+)$/.exec(line);
      if (!ready) return;
      clearTimeout(timer);
      resolve({ url: ready[1].replace(/\/$/, ""), child });
    });
    child.once("exit", (code, signal) => {
      clearTimeout(timer);
      reject(
        new Error(
          `server ended (${code ?? signal}) before it listened\n${stderr}`,
        ),
      );
    });
  });
}

const exited = (child) =>
  child.exitCode !== null || child.signalCode !== null
    ? Promise.resolve()
    : new Promise((resolve) => child.once("exit", resolve));

async function call(url, method, route, headers, body) {
  const response = await fetch(url + route, {
    method,
    headers: { "Content-Type": "application/json", ...headers },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  return { status: response.status, json: text ? JSON.parse(text) : null };
}

/** The headers of a signed-in client of `mindId`. */
async function signIn(url, mindId) {
  const login = await call(
    url,
    "POST",
    "/core/auth/login",
    {},
    { username: email, password, application: "vantrel" },
  );
  if (login.status !== 200) throw new Error(`sign-in answered ${login.status}`);
  const bearer = { Authorization: `Bearer ${login.json.data.id_token}` };
  const token = await call(
    url,
    "GET",
    `/core/knowledge-base/${mindId}/token`,
    bearer,
  );
  if (token.status !== 200)
    throw new Error(`mind token answered ${token.status}`);
  return { ...bearer, "X-Zelph-KB-Token": token.json.data.kb_token };
}

/** Creates items until a request fails (the server is gone); gives the acknowledged ids. */
async function writer(url, headers, round, client) {
  const acknowledged = [];
  for (let n = 0; ; n++) {
    try {
      const made = await call(url, "POST", "/core/node", headers, {
        name: `round ${round} client ${client} item ${n}`,
      });
      if (made.status !== 200) return acknowledged;
      acknowledged.push(made.json.data.id);
    } catch {
      return acknowledged;
    }
  }
}

async function storedIds(url, headers, mindId) {
  const read = await call(
    url,
    "GET",
    `/core/knowledge-base/${mindId}/compact`,
    headers,
  );
  if (read.status !== 200)
    throw new Error(`compact read answered ${read.status}`);
  return new Set(read.json.data.nodes.map((node) => node.id));
}

let lost = 0;
let total = 0;
try {
  const mindId = seedMind();
  let server = await startServer();
  for (let round = 1; round <= rounds; round++) {
    const headers = await signIn(server.url, mindId);
    const writers = Array.from({ length: clients }, (_, client) =>
      writer(server.url, headers, round, client),
    );
    await new Promise((resolve) =>
      setTimeout(resolve, 1000 + Math.random() * 2000),
    );
    server.child.kill("SIGKILL");
    await exited(server.child);
    const acknowledged = (await Promise.all(writers)).flat();

    server = await startServer();
    const stored = await storedIds(
      server.url,
      await signIn(server.url, mindId),
      mindId,
    );
    const missing = acknowledged.filter((id) => !stored.has(id));
    total += acknowledged.length;
    lost += missing.length;
    console.log(
      `round ${round}: ${acknowledged.length} items acknowledged by ${clients} clients before SIGKILL, ` +
        `${missing.length} missing after the restart`,
    );
    for (const id of missing.slice(0, 10)) console.log(`  missing ${id}`);
  }
  server.child.kill("SIGTERM");
  await exited(server.child);

  const check = spawnSync(
    "sqlite3",
    [path.join(dataDir, "corvexa.db"), "PRAGMA integrity_check;"],
    {
      encoding: "utf8",
    },
  );
  const integrity = (check.stdout || check.stderr || "").trim();
  console.log(`integrity check: ${integrity}`);
  console.log(`${total} acknowledged items in ${rounds} rounds, ${lost} lost`);
  process.exitCode = lost === 0 && integrity === "ok" ? 0 : 1;
} catch (error) {
  console.error(error instanceof Error ? error.message : error);
  process.exitCode = 1;
} finally {
  rmSync(work, { recursive: true, force: true });
}
