import { toast } from 'react-toastify/unstyled';
import type { ReactNode } from 'react';
import type { MessageCallbackProps } from '../../engine';
import { ToastTemplate } from './ToastTemplate';

/**
 * Shows an operation's report as a notification. Screens pass it as the
 * report callback of store operations. A report with neither message nor
 * custom content has nothing to tell the user and shows nothing.
 */
export function showReport(report: MessageCallbackProps & { content?: ReactNode }): void {
  if (report.content == null && !report.message) return;
  toast(<ToastTemplate type={report.type} message={report.message} content={report.content} />);
}
