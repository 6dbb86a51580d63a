import { useState } from 'react';
import {
  nodeNameError,
  nodeOperations,
  saveNodeName,
  saveNodePicture,
  setLastUpdate,
  useBusy,
  type INode,
  type Color,
  type MessageCallback,
} from '../../../engine';
import { showReport } from '../../../kit/toast';
import { ItemPicker } from './plugPoints';
import { Thumbnail } from './Thumbnail';

const report: MessageCallback = (r) => showReport(r);

/**
 * The name being typed for an item: shown at once, saved by the engine a
 * second after the last keystroke (also after the view has gone).
 */
export function useItemName(node: INode | null) {
  const id = node?.id ?? '';
  const [typed, setTyped] = useState<{ id: string; name: string } | null>(null);
  const name = typed && typed.id === id ? typed.name : (node?.name ?? '');
  const change = (next: string) => {
    if (!id) return;
    setTyped({ id, name: next });
    void saveNodeName(id, next, report);
  };
  return { name, change, error: typed && typed.id === id ? nodeNameError(name) : null };
}

/** A text field that grows with its text. */
function GrowingField({
  value,
  placeholder,
  onChange,
  onEnter,
  testId,
}: {
  value: string;
  placeholder: string;
  onChange: (v: string) => void;
  onEnter?: () => void;
  testId?: string;
}) {
  return (
    <textarea
      className="item-heading__name"
      rows={1}
      value={value}
      placeholder={placeholder}
      aria-label={placeholder}
      onChange={(e) => onChange(e.target.value.replace(/\n/g, ''))}
      onKeyDown={(e) => {
        if (e.key === 'Enter') {
          e.preventDefault();
          onEnter?.();
        }
      }}
      ref={(el) => {
        if (el) {
          el.style.height = 'auto';
          el.style.height = `${el.scrollHeight}px`;
        }
      }}
      data-testid={testId}
    />
  );
}

// The pictures an item takes, by MIME type.
const PICTURE_TYPES = ['image/jpg', 'image/png', 'image/jpeg'];

/** The thumbnail with its picker menu. */
export function ThumbnailMenu({
  node,
  editable,
  onColor,
  onIcon,
  onPicture,
  onRemovePicture,
}: {
  node: INode;
  editable: boolean;
  onColor: (c: string) => void;
  onIcon: (i: string | null) => void;
  onPicture?: (file: File) => void;
  onRemovePicture?: () => void;
}) {
  const [open, setOpen] = useState(false);
  const uploading = useBusy('upload').state;
  if (!editable) return <Thumbnail node={node} size={32} />;
  return (
    <div className="item-heading__thumb">
      <button type="button" className="item-heading__thumb-button" aria-label="Icon" onClick={() => setOpen(!open)}>
        <Thumbnail node={node} size={32} />
      </button>
      {open && (
        <div className="item-heading__picker" data-testid="item-picker">
          <ItemPicker
            color={node.color ?? 'accent'}
            icon={node.icon ?? null}
            thumbnail={node.thumbnail}
            onColor={(c) => {
              setOpen(false);
              onColor(c);
            }}
            onIcon={(i) => {
              setOpen(false);
              onIcon(i);
            }}
            onPicture={
              onPicture
                ? (file) => {
                    if (!PICTURE_TYPES.includes(file.type)) return;
                    setOpen(false);
                    onPicture(file);
                  }
                : undefined
            }
            onRemovePicture={
              onRemovePicture && node.thumbnail
                ? () => {
                    setOpen(false);
                    onRemovePicture();
                  }
                : undefined
            }
            busy={uploading}
          />
        </div>
      )}
    </div>
  );
}

/** The heading of an item's page or sidebar: thumbnail with its picker, and the name. */
export function ItemHeading({ node, editable }: { node: INode; editable: boolean }) {
  const { name, change, error } = useItemName(node);
  const saveField = async (changes: Partial<INode>) => {
    const saved = await nodeOperations.updateNodeField(node.id, changes, report);
    if (saved) setLastUpdate();
  };
  return (
    <div className="item-heading" data-testid="item-heading">
      <ThumbnailMenu
        node={node}
        editable={editable}
        onColor={(color) => void saveField({ color: color as Color })}
        onIcon={(icon) => void saveField({ icon })}
        onPicture={(file) => void saveNodePicture(node.id, file, report)}
        onRemovePicture={() => void saveNodePicture(node.id, null, report)}
      />
      <div className="item-heading__text">
        {editable ? (
          <GrowingField value={name} placeholder="Name" onChange={change} testId="item-name" />
        ) : (
          <h1 className="item-heading__title" data-testid="item-name-read-only">
            {node.name}
          </h1>
        )}
        {editable && error && <div className="item-heading__error">{error}</div>}
      </div>
    </div>
  );
}

export { GrowingField };
