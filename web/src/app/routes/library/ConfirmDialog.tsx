import type { ReactNode } from 'react';
import * as Dialog from '@radix-ui/react-dialog';
import { Button } from '../../../kit/button';
import { t } from '../../../engine';

export interface ConfirmDialogProps {
  open: boolean;
  title: ReactNode;
  text: ReactNode;
  confirmLabel?: string;
  busy?: boolean;
  onConfirm: () => void;
  onClose: () => void;
}

/** A question with "Cancel" and a destructive confirmation. */
export function ConfirmDialog({ open, title, text, confirmLabel, busy, onConfirm, onClose }: ConfirmDialogProps) {
  return (
    <Dialog.Root open={open} onOpenChange={(next) => !next && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="library-dialog__overlay" />
        <Dialog.Content className="library-dialog" data-testid="confirm-dialog">
          <Dialog.Title className="library-dialog__title">{title}</Dialog.Title>
          <Dialog.Description className="library-dialog__text">{text}</Dialog.Description>
          <div className="library-dialog__actions">
            <Button variant="secondary" onClick={onClose}>
              {t('common.cancel', 'Cancel')}
            </Button>
            <Button className="library-dialog__danger" loading={busy} onClick={onConfirm}>
              {confirmLabel ?? t('common.delete', 'Delete')}
            </Button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
