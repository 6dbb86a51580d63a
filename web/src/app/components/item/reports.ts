import { showReport } from '../../../kit/toast';
import type { MessageCallbackProps } from '../../../engine';

/** A report shown `delayMs` later (after a dialog's own change has settled). */
export function showReportLater(report: MessageCallbackProps, delayMs = 200): void {
  setTimeout(() => showReport(report), delayMs);
}

export { showReport };
