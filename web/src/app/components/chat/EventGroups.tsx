import { useRef } from 'react';
import { CaretLeft, CaretRight, Check, Plus, X } from '@phosphor-icons/react';
import type { ChatMessage, FrontendDisplayEvent, SelectionProps } from '../../../engine/assistant';
import { colorShade, t, type INode } from '../../../engine';
import { areaOf, isSelected, itemOf, optionsOf, type DisplayEventGroup } from './displayEventGroups';
import { ItemCard } from './ItemCard';

export interface GroupProps {
  message: ChatMessage;
  selections: readonly SelectionProps[];
  disabled: boolean;
  onToggle: (id: string) => void;
}

/** The choices of an `options` group as tags. A single choice is also sent at once as the user's answer. */
export function OptionsGroup({
  group,
  message,
  selections,
  disabled,
  onToggle,
  onSubmit,
}: GroupProps & {
  group: DisplayEventGroup;
  onSubmit: (text: string) => void;
}) {
  const { allowMultiple, options } = optionsOf(group);
  return (
    <div className="chat-group" data-testid="chat-group-options">
      <p className="chat-group__hint">
        {allowMultiple
          ? t('quillarion_chat.select_one_or_multiple', 'Select one or multiple.')
          : t('quillarion_chat.tap_on_name_to_select', 'Tap on the name to select it.')}
      </p>
      <div className="chat-tags">
        {options.map((option) => {
          const selected = isSelected(selections, message.id, option.id);
          const pick = () => {
            onToggle(option.id);
            if (!allowMultiple) onSubmit(option.value);
          };
          return (
            <span key={option.id} className={selected ? 'chat-tag chat-tag--selected' : 'chat-tag'}>
              <button
                type="button"
                className="chat-tag__pick"
                disabled={disabled}
                aria-pressed={selected}
                onClick={pick}
              >
                {option.label}
              </button>
              {allowMultiple && selected ? (
                <button
                  type="button"
                  className="chat-tag__remove"
                  disabled={disabled}
                  aria-label={t('quillarion_chat.remove', 'Remove')}
                  onClick={() => onToggle(option.id)}
                >
                  <X size={12} aria-hidden />
                </button>
              ) : null}
            </span>
          );
        })}
      </div>
    </div>
  );
}

/** Suggested areas as tags: a plus sign, or once picked a check sign in the area's colour and a remove mark. */
export function AreaSuggestionGroup({
  group,
  message,
  selections,
  disabled,
  onToggle,
}: GroupProps & {
  group: DisplayEventGroup;
}) {
  const areas = group.events.map(areaOf).filter((area) => area !== null);
  return (
    <div className="chat-group" data-testid="chat-group-area_suggestion">
      <p className="chat-group__hint">
        {t('quillarion_chat.tap_on_suggestion_to_add', 'Tap on the suggestion to add it to your Mind.')}
      </p>
      <div className="chat-tags">
        {areas.map((area) => {
          const selected = isSelected(selections, message.id, area.id);
          return (
            <span key={area.id} className={selected ? 'chat-tag chat-tag--selected' : 'chat-tag'}>
              <button
                type="button"
                className="chat-tag__pick"
                disabled={disabled}
                aria-pressed={selected}
                onClick={() => onToggle(area.id)}
              >
                {selected ? (
                  <Check
                    size={14}
                    weight="bold"
                    color={colorShade(area.color, 'normal')}
                    data-testid="chat-tag-check"
                    aria-hidden
                  />
                ) : (
                  <Plus size={14} data-testid="chat-tag-plus" aria-hidden />
                )}
                {area.name}
              </button>
              {selected ? (
                <button
                  type="button"
                  className="chat-tag__remove"
                  disabled={disabled}
                  aria-label={t('quillarion_chat.remove', 'Remove')}
                  onClick={() => onToggle(area.id)}
                >
                  <X size={12} aria-hidden />
                </button>
              ) : null}
            </span>
          );
        })}
      </div>
    </div>
  );
}

const STRIP_STEP = 500;

/** Suggested notes and resources as cards in a strip that scrolls sideways, 500 pixels per arrow press. */
export function ItemSuggestionStrip({
  events,
  message,
  selections,
  disabled,
  onToggle,
}: GroupProps & {
  events: FrontendDisplayEvent[];
}) {
  const strip = useRef<HTMLDivElement>(null);
  const scroll = (direction: 1 | -1) => strip.current?.scrollBy?.({ left: direction * STRIP_STEP, behavior: 'smooth' });
  const items = events.map(itemOf).filter((item) => item !== null);
  return (
    <div className="chat-group chat-group--strip" data-testid="chat-group-items">
      <div className="chat-group__strip-head">
        <p className="chat-group__hint">
          {t('quillarion_chat.tap_on_suggestion_to_add', 'Tap on the suggestion to add it to your Mind.')}
        </p>
        <span className="chat-group__arrows">
          <button
            type="button"
            className="chat-arrow"
            aria-label={t('quillarion_chat.back', 'Back')}
            onClick={() => scroll(-1)}
          >
            <CaretLeft size={16} aria-hidden />
          </button>
          <button
            type="button"
            className="chat-arrow"
            aria-label={t('quillarion_chat.forward', 'Forward')}
            onClick={() => scroll(1)}
          >
            <CaretRight size={16} aria-hidden />
          </button>
        </span>
      </div>
      <div className="chat-strip" ref={strip}>
        {items.map((item) => (
          <ItemCard
            key={item.id}
            item={item}
            selected={isSelected(selections, message.id, item.id)}
            disabled={disabled}
            onClick={() => onToggle(item.id)}
          />
        ))}
      </div>
    </div>
  );
}

/** Items just stored: one card for a user message, one per event for an assistant message. */
export function CreatedItems({
  group,
  message,
  onPressNode,
}: {
  group: DisplayEventGroup;
  message: ChatMessage;
  onPressNode: (item: INode) => void;
}) {
  const events = message.role === 'user' ? group.events.slice(0, 1) : group.events;
  const items = events
    .map((event) => (event.data.resource as INode | undefined) ?? null)
    .filter((item) => item !== null);
  return (
    <div className="chat-group chat-group--created" data-testid="chat-group-resource_created">
      {items.map((item, index) => (
        <ItemCard key={`${item.id}-${index}`} item={item} onClick={() => onPressNode(item)} />
      ))}
    </div>
  );
}
