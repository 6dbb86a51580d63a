export { ToastTemplate, type ToastTemplateProps } from './ToastTemplate';
export { ToastContainer, TOAST_AUTO_CLOSE_MS } from './ToastContainer';
export { showReport } from './showReport';
