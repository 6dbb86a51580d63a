import { useEffect, useRef, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { X } from '@phosphor-icons/react';

interface ModalProps {
  title?: ReactNode;
  onClose: () => void;
  children: ReactNode;
  className?: string;
  /** Extra buttons in the title row, before the close mark. */
  actions?: ReactNode;
  /** Shown on the ground beside the dialog (an explanation of it). */
  aside?: ReactNode;
  testId?: string;
}

/**
 * A dialog over the page: a dimmed ground that closes it when clicked, the
 * Escape key closing it, focus moved into it on opening.
 */
export function Modal({ title, onClose, children, className, actions, aside, testId }: ModalProps) {
  const box = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  useEffect(() => {
    close.current = onClose;
  }, [onClose]);
  useEffect(() => {
    const previous = document.activeElement as HTMLElement | null;
    // A field first: the close mark only when the dialog has none.
    const first =
      box.current?.querySelector<HTMLElement>('input:not([type="hidden"]), textarea') ??
      box.current?.querySelector<HTMLElement>('button, [tabindex]');
    first?.focus();
    return () => previous?.focus?.();
  }, []);
  return createPortal(
    <div
      className="item-modal__ground"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) close.current();
      }}
    >
      <div
        ref={box}
        role="dialog"
        aria-modal="true"
        className={`item-modal${className ? ` ${className}` : ''}`}
        data-testid={testId}
        onKeyDown={(e) => {
          if (e.key === 'Escape') {
            e.stopPropagation();
            close.current();
          }
        }}
      >
        <div className="item-modal__head">
          <div className="item-modal__title">{title}</div>
          {actions}
          <button type="button" className="item-modal__close" aria-label="Close" onClick={() => close.current()}>
            <X size={16} aria-hidden />
          </button>
        </div>
        {children}
      </div>
      {aside}
    </div>,
    document.body,
  );
}

/** A question before a change: title, text and the confirming button. */
export function Confirm({
  title,
  text,
  action,
  busy,
  onConfirm,
  onClose,
}: {
  title: ReactNode;
  text: string;
  action: string;
  busy?: boolean;
  onConfirm: () => void;
  onClose: () => void;
}) {
  return (
    <Modal title={title} onClose={onClose} className="item-modal--confirm" testId="item-confirm">
      <p className="item-modal__text">{text}</p>
      <div className="item-modal__buttons">
        <button type="button" className="item-button item-button--danger" disabled={busy} onClick={onConfirm}>
          {action}
        </button>
      </div>
    </Modal>
  );
}
