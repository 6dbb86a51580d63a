import { ThumbsDown, ThumbsUp } from '@phosphor-icons/react';
import { t } from '../../../engine';
import type { ChatFooter } from '../../../engine/assistant';
import { Button } from '../../../kit/button';

export interface ChatFooterBarProps {
  footer: ChatFooter;
  onLike?: () => void;
  onDislike?: () => void;
  onSubmitSelections: () => void;
}

const submitText = (label: NonNullable<ChatFooter['submitLabel']>) =>
  label === 'Add selected'
    ? t('quillarion_chat.add_selected', 'Add selected')
    : t('quillarion_chat.add_to_mind', 'Add to Mind');

/**
 * Under the last message: a shimmering line while the assistant works, else
 * the rating buttons (when the host rates) and the button that hands the
 * picks of a message with several choices back.
 */
export function ChatFooterBar({ footer, onLike, onDislike, onSubmitSelections }: ChatFooterBarProps) {
  if (footer.shimmer !== null) {
    return (
      <div className="chat-footer" data-testid="chat-footer">
        <span className="chat-shimmer" role="status">
          {footer.shimmer === 'Thinking' ? t('quillarion_chat.thinking', 'Thinking') : footer.shimmer}
        </span>
      </div>
    );
  }
  if (!footer.showRating && footer.submitLabel === null) return null;
  return (
    <div className="chat-footer" data-testid="chat-footer">
      {footer.showRating ? (
        <span className="chat-footer__rating">
          <button
            type="button"
            className="chat-icon-button"
            aria-label={t('quillarion_chat.like', 'Like')}
            onClick={onLike}
          >
            <ThumbsUp size={16} aria-hidden />
          </button>
          <button
            type="button"
            className="chat-icon-button"
            aria-label={t('quillarion_chat.dislike', 'Dislike')}
            onClick={onDislike}
          >
            <ThumbsDown size={16} aria-hidden />
          </button>
        </span>
      ) : null}
      {footer.submitLabel !== null ? (
        <Button className="chat-footer__submit" onClick={onSubmitSelections}>
          {submitText(footer.submitLabel)}
        </Button>
      ) : null}
    </div>
  );
}
