import { createContext, useContext, useState, type ReactNode } from 'react';
import * as Dialog from '@radix-ui/react-dialog';
import { X } from '@phosphor-icons/react';
import './Modal.css';

export interface ModalProps {
  open: boolean;
  onClose: () => void;
  title: ReactNode;
  children: ReactNode;
  /** Buttons at the bottom. */
  footer?: ReactNode;
  width?: number;
  /** Drawn beside the dialog's box (an explanation panel). */
  aside?: ReactNode;
  className?: string;
  testId?: string;
}

// The open dialog's element: menus opened inside a dialog are placed in it,
// so that focus and scrolling stay within the dialog.
const ModalContainer = createContext<HTMLElement | null>(null);

/** Where a menu opened here belongs: the dialog around it, or the page (undefined). */
export function useModalContainer(): HTMLElement | undefined {
  return useContext(ModalContainer) ?? undefined;
}

/**
 * A dialog of the kit over a dimmed page: a title with a close button, the
 * content and an optional row of buttons. Escape, the overlay and the close
 * button all call `onClose`.
 */
export function Modal({ open, onClose, title, children, footer, width = 520, aside, className, testId }: ModalProps) {
  const [element, setElement] = useState<HTMLDivElement | null>(null);
  return (
    <Dialog.Root open={open} onOpenChange={(next) => !next && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="kit-modal__overlay" />
        <Dialog.Content
          className={['kit-modal', aside ? 'kit-modal--with-aside' : '', className ?? ''].filter(Boolean).join(' ')}
          // With a side panel the width is the box's, the panel comes beside it.
          style={aside ? undefined : { width }}
          aria-describedby={undefined}
          data-testid={testId}
          ref={setElement}
        >
          <div className="kit-modal__box" style={aside ? { width } : undefined}>
            <div className="kit-modal__header">
              <Dialog.Title className="kit-modal__title">{title}</Dialog.Title>
              <Dialog.Close className="kit-modal__close" aria-label="Close">
                <X size={18} />
              </Dialog.Close>
            </div>
            <div className="kit-modal__body">
              <ModalContainer.Provider value={element}>{children}</ModalContainer.Provider>
            </div>
            {footer && <div className="kit-modal__footer">{footer}</div>}
          </div>
          {aside && <div className="kit-modal__aside">{aside}</div>}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
