import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { defineConfig, type Plugin } from 'vite';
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

export default defineConfig({
  plugins: [react(), pdfWorker()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The engine's WebAssembly file is loaded by URL; keep it a file of its own.
    assetsInlineLimit: (file) => (file.endsWith('.wasm') ? false : undefined),
  },
});
