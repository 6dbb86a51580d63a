import type { ReactNode } from 'react';
import { CheckCircle, WarningCircle } from '@phosphor-icons/react';
import type { MessageCallbackProps } from '../../engine';

export type ToastTemplateProps = MessageCallbackProps & {
  /** Shown in place of the message text when given. */
  content?: ReactNode;
};

/**
 * One notification's body: a report record drawn by its type. An error gets
 * a red warning circle, a success a round checked box, and information the
 * message alone. The message is rendered as text.
 */
export function ToastTemplate({ type, message, content }: ToastTemplateProps) {
  return (
    <div className={`toast-template toast-template--${type}`}>
      {type === 'error' && (
        <WarningCircle
          className="toast-template__icon"
          data-icon="warning-circle"
          size={16}
          weight="fill"
          color="var(--corvexa-toast-error)"
          aria-hidden
        />
      )}
      {type === 'success' && (
        <CheckCircle
          className="toast-template__icon"
          data-icon="check-circle"
          size={13}
          weight="fill"
          color="var(--corvexa-toast-success)"
          aria-hidden
        />
      )}
      <div className="toast-template__message">{content ?? message}</div>
    </div>
  );
}
