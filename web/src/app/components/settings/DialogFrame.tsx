import * as Dialog from '@radix-ui/react-dialog';
import { X } from '@phosphor-icons/react';
import type { CSSProperties, ReactNode } from 'react';
import { t } from '../../../engine';
import './settings.css';

export interface DialogFrameProps {
  open: boolean;
  onClose: () => void;
  /** The dialog's title; dialogs whose content carries its own heading give a hidden one. */
  title: ReactNode;
  hideTitle?: boolean;
  children: ReactNode;
  className?: string;
  style?: CSSProperties;
  testId?: string;
}

/**
 * A dialog over a dimmed page with an "X" at its top right. Escape, a click
 * on the backdrop and the "X" all call `onClose`; focus stays inside while
 * it is open.
 */
export function DialogFrame({ open, onClose, title, hideTitle, children, className, style, testId }: DialogFrameProps) {
  return (
    <Dialog.Root open={open} onOpenChange={(next) => !next && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="settings-dialog__overlay" />
        <Dialog.Content
          className={className ? `settings-dialog ${className}` : 'settings-dialog'}
          style={style}
          aria-describedby={undefined}
          data-testid={testId}
        >
          <Dialog.Title className={hideTitle ? 'settings-visually-hidden' : 'settings-dialog__title'}>
            {title}
          </Dialog.Title>
          <Dialog.Close className="settings-dialog__close" aria-label={t('common.close', 'Close')}>
            <X size={18} aria-hidden />
          </Dialog.Close>
          {children}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
