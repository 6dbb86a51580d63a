import { useEffect, useRef, useState } from 'react';

// The PDF renderer is loaded only when a PDF is shown. Its pages are drawn in
// a worker loaded from the client's own files; eval stays off, so a crafted
// font cannot run script.
const WORKER_URL = '/pdf.worker.min.js';

type PdfModule = typeof import('pdfjs-dist/legacy/build/pdf.mjs');
let pdfModule: Promise<PdfModule> | null = null;
function loadPdf(): Promise<PdfModule> {
  pdfModule ??= import('pdfjs-dist/legacy/build/pdf.mjs').then((pdf) => {
    pdf.GlobalWorkerOptions.workerSrc = WORKER_URL;
    return pdf;
  });
  return pdfModule;
}

/**
 * The first page of the PDF at `url`, drawn at the width of the frame in a
 * frame `height` pixels high (it scrolls when the page is taller). Shows
 * "Failed to load pdf" when the file cannot be read. Give it `key={url}` so
 * another file starts afresh.
 */
export function PdfFirstPage({ url, height = 500 }: { url: string; height?: number }) {
  const frame = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const [state, setState] = useState<'loading' | 'shown' | 'failed'>('loading');

  useEffect(() => {
    let cancelled = false;
    let destroy: (() => void) | null = null;
    void (async () => {
      try {
        const pdf = await loadPdf();
        const task = pdf.getDocument({ url, isEvalSupported: false, enableXfa: false });
        destroy = () => void task.destroy();
        const doc = await task.promise;
        const page = await doc.getPage(1);
        if (cancelled || !canvas.current || !frame.current) return;
        const width = frame.current.clientWidth || 562;
        const unscaled = page.getViewport({ scale: 1 });
        const ratio = window.devicePixelRatio || 1;
        const viewport = page.getViewport({ scale: (width / unscaled.width) * ratio });
        const c = canvas.current;
        c.width = Math.floor(viewport.width);
        c.height = Math.floor(viewport.height);
        c.style.width = `${Math.floor(viewport.width / ratio)}px`;
        c.style.height = `${Math.floor(viewport.height / ratio)}px`;
        const context = c.getContext('2d');
        if (!context) throw new Error('no drawing context');
        await page.render({ canvasContext: context, viewport }).promise;
        if (!cancelled) setState('shown');
      } catch (error) {
        if (!cancelled) {
          console.error('[pdf] failed to render', error);
          setState('failed');
        }
      }
    })();
    return () => {
      cancelled = true;
      destroy?.();
    };
  }, [url]);

  return (
    <div
      ref={frame}
      className="item-preview__pdf-frame"
      style={{ height }}
      data-testid="pdf-page"
      data-state={state}
      onClick={(e) => e.stopPropagation()}
    >
      {state === 'failed' ? (
        <div className="item-preview__pdf-failed">Failed to load pdf</div>
      ) : (
        <canvas ref={canvas} aria-label="First page of the PDF" />
      )}
    </div>
  );
}
