// The floating "Create new item" button over a selection: a plus, or a
// spinner while the new note is being made.
import type { CSSProperties } from 'react';
import { Plus } from '@phosphor-icons/react';
import { Spinner } from '../../../kit/spinner';

export interface SelectionItemButtonProps {
  style: CSSProperties;
  busy: boolean;
  onPress: () => void;
}

export function SelectionItemButton({ style, busy, onPress }: SelectionItemButtonProps) {
  return (
    <button
      type="button"
      className="ce-selection-item"
      style={style}
      disabled={busy}
      // The selection must stay where it is while the button is pressed.
      onMouseDown={(e) => e.preventDefault()}
      onClick={() => !busy && onPress()}
    >
      {busy ? <Spinner size={14} /> : <Plus size={14} weight="bold" aria-hidden />}
      Create new item
    </button>
  );
}
