import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { defineConfig, loadEnv, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';

// The PDF renderer's worker is one of the client's own files, at
// "/pdf.worker.min.js": emitted into the build and served by the dev server.
const pdfWorkerFile = fileURLToPath(
  new URL('./node_modules/pdfjs-dist/legacy/build/pdf.worker.min.mjs', import.meta.url),
);
function pdfWorker(): Plugin {
  return {
    name: 'corvexa-pdf-worker',
    configureServer(server) {
      server.middlewares.use('/pdf.worker.min.js', (_req, res) => {
        res.setHeader('Content-Type', 'text/javascript');
        res.end(readFileSync(pdfWorkerFile));
      });
    },
    generateBundle() {
      this.emitFile({ type: 'asset', fileName: 'pdf.worker.min.js', source: readFileSync(pdfWorkerFile) });
    },
  };
}

// The origin of an address from a build setting, or null.
function originOf(address: string | undefined): string | null {
  if (!address) return null;
  try {
    return new URL(address).origin;
  } catch {
    return null;
  }
}

// A build with telemetry settings reports to outside services, which the
// server's page policy does not name. The build lists their sources in
// "content-policy.json" beside the page; the server adds them (checked) to
// its policy. A build without settings writes no file.
function telemetryPolicy(env: Record<string, string>): Plugin {
  const sources: Record<string, string[]> = {};
  const add = (directive: string, ...values: (string | null)[]) => {
    for (const value of values) if (value) (sources[directive] ??= []).push(value);
  };
  if (env.VITE_SENTRY_DSN) add('connect-src', originOf(env.VITE_SENTRY_DSN));
  if (env.VITE_AMPLITUDE_API_KEY) {
    add(
      'connect-src',
      ...(env.VITE_AMPLITUDE_SERVER_URL
        ? [originOf(env.VITE_AMPLITUDE_SERVER_URL)]
        : ['https://api2.amplitude.com', 'https://api.eu.amplitude.com']),
    );
  }
  if (env.VITE_GTM_ID) {
    add('script-src', 'https://www.googletagmanager.com');
    add('connect-src', 'https://www.googletagmanager.com', 'https://*.google-analytics.com');
  }
  if (env.VITE_HOTJAR_ID) {
    // Hotjar's client starts itself with an inline script.
    add('script-src', 'https://static.hotjar.com', 'https://script.hotjar.com', "'unsafe-inline'");
    add('connect-src', 'https://*.hotjar.com', 'https://*.hotjar.io', 'wss://*.hotjar.com');
    add('font-src', 'https://script.hotjar.com');
  }
  return {
    name: 'corvexa-telemetry-policy',
    generateBundle() {
      if (Object.keys(sources).length === 0) return;
      this.emitFile({ type: 'asset', fileName: 'content-policy.json', source: JSON.stringify(sources, null, 2) });
    },
  };
}

export default defineConfig(({ mode }) => ({
  plugins: [react(), pdfWorker(), telemetryPolicy(loadEnv(mode, process.cwd(), 'VITE_'))],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The engine's WebAssembly file is loaded by URL; keep it a file of its own.
    assetsInlineLimit: (file) => (file.endsWith('.wasm') ? false : undefined),
  },
}));
