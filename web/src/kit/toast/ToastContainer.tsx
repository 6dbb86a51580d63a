import { X } from '@phosphor-icons/react';
import { ToastContainer as ToastifyContainer, type CloseButtonProps } from 'react-toastify/unstyled';
import 'react-toastify/ReactToastify.css';
import './toast.css';

/** Auto-close delay of every notification, in milliseconds. */
export const TOAST_AUTO_CLOSE_MS = 5000;

function CloseButton({ closeToast }: CloseButtonProps) {
  return (
    <button type="button" className="toast-close" aria-label="Close" onClick={closeToast}>
      <X size={20} aria-hidden />
    </button>
  );
}

/**
 * Where notifications appear: bottom right, stacked, without a progress bar,
 * closing after five seconds unless the pointer rests on one or the window
 * has lost focus.
 */
export function ToastContainer() {
  return (
    <ToastifyContainer
      position="bottom-right"
      stacked
      hideProgressBar
      autoClose={TOAST_AUTO_CLOSE_MS}
      pauseOnHover
      pauseOnFocusLoss
      closeOnClick={false}
      icon={false}
      closeButton={CloseButton}
      className="corvexa-toasts"
    />
  );
}
