// How the document's elements and leaves are drawn: blocks, links with
// their bar, mention chips, and images with their caption. Every user text
// reaches the page as text; only http, https and mailto links are live.
import { useState, type CSSProperties, type KeyboardEvent } from 'react';
import { ImageBroken } from '@phosphor-icons/react';
import { Editor, Path, Transforms } from 'slate';
import {
  ReactEditor,
  useFocused,
  useReadOnly,
  useSlateStatic,
  type RenderChunkProps,
  type RenderElementProps,
  type RenderLeafProps,
} from 'slate-react';
import { removeLink } from './commands';
import { useTouch } from './selectedElements';
import { MentionCard } from './MentionCard';
import { isWebAddress, openableUrl } from './urls';
import type { ContentElement, MentionValueProps } from './types';

export interface ElementOptions {
  disableAddLink?: boolean;
  disableImageResize?: boolean;
  onClickMention?: (kind: string, id: string) => void;
  onClickLink?: (url: string) => void;
  onCopyLink?: (url: string) => void;
  getItemData?: (
    kind: string,
    id: string,
  ) => { name?: string; color?: string | null; thumbnail?: string | null } | null | undefined;
}

const alignStyle = (el: ContentElement): CSSProperties | undefined =>
  el.align ? { textAlign: el.align as CSSProperties['textAlign'] } : undefined;

function LinkElement({ attributes, children, element, options }: RenderElementProps & { options: ElementOptions }) {
  // Not useSlate nor a selection check per link: that would draw or test
  // every link of the note on each keystroke.
  const editor = useSlateStatic();
  const touch = useTouch(editor, element);
  const focused = useFocused();
  const readOnly = useReadOnly();
  const el = element as ContentElement;
  const address = el.href ?? el.url ?? '';
  const live = openableUrl(address);
  const showBar = touch === 'cursor' && focused;
  return (
    <span {...attributes} className="ce-link-wrap">
      <span className="ce-link" data-live={live ? 'true' : 'false'} title={address}>
        {children}
      </span>
      {showBar && (
        <span className="ce-link-bar" contentEditable={false}>
          {!readOnly && !options.disableAddLink && (
            <button
              type="button"
              aria-label="Remove link"
              onMouseDown={(e) => (e.preventDefault(), removeLink(editor))}
            >
              –
            </button>
          )}
          <button type="button" onMouseDown={(e) => (e.preventDefault(), options.onCopyLink?.(address))}>
            Copy
          </button>
          <button type="button" onMouseDown={(e) => (e.preventDefault(), options.onClickLink?.(address))}>
            Open
          </button>
        </span>
      )}
    </span>
  );
}

function mentionTarget(value: MentionValueProps | undefined): { kind: string; id: string } {
  const kind = value?.type === 'node' ? 'Note' : value?.type === 'resource' ? 'Resource' : (value?.type ?? '');
  const id = value?.node?.uuid ?? value?.node?.id ?? value?.area?.uuid ?? value?.area?.id ?? '';
  return { kind, id };
}

// Kinds that name a node of the mind (the others: areas, labels).
const NODE_LIKE = new Set(['Goal', 'Note', 'Resource', 'Todo']);

function MentionElement({ attributes, children, element, options }: RenderElementProps & { options: ElementOptions }) {
  const selected = useTouch(useSlateStatic(), element) !== 'none';
  const [hovered, setHovered] = useState(false);
  const el = element as ContentElement;
  const { kind, id } = mentionTarget(el.value);
  const live = kind && id ? options.getItemData?.(kind, id) : null;
  const stored = el.value?.node ?? el.value?.area;
  const name = kind ? (live?.name ?? stored?.name ?? 'Unknown Item') : 'Unknown item';
  const thumbnail = live?.thumbnail ?? el.value?.node?.thumbnail ?? null;
  const color = live?.color ?? stored?.color ?? null;
  return (
    <span
      {...attributes}
      contentEditable={false}
      className="ce-mention"
      data-selected={selected ? 'true' : 'false'}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
    >
      <span
        className="ce-mention-chip"
        onClick={() => kind && id && options.onClickMention?.(kind, id)}
        role="button"
        tabIndex={-1}
      >
        {thumbnail && isWebAddress(thumbnail) ? (
          <img className="ce-mention-thumb" src={thumbnail} alt="" />
        ) : (
          <span className="ce-mention-thumb" data-color={color ?? 'accent'} />
        )}
        <span className="ce-mention-name">{name}</span>
      </span>
      {hovered && NODE_LIKE.has(kind) && id && (
        <MentionCard id={id} onOpen={() => options.onClickMention?.(kind, id)} />
      )}
      {children}
    </span>
  );
}

function ImageElement({ attributes, children, element, options }: RenderElementProps & { options: ElementOptions }) {
  const editor = useSlateStatic();
  const touch = useTouch(editor, element);
  const selected = touch !== 'none';
  const readOnly = useReadOnly();
  const el = element as ContentElement;
  const [broken, setBroken] = useState(false);
  const path = () => ReactEditor.findPath(editor, element);
  const width = typeof el.width === 'number' ? Math.max(70, el.width) : undefined;
  const startResize = (side: 'left' | 'right', e: React.MouseEvent) => {
    e.preventDefault();
    const startX = e.clientX;
    const figure = (e.currentTarget as HTMLElement).parentElement;
    const startWidth = figure?.getBoundingClientRect().width ?? 0;
    const move = (m: MouseEvent) => {
      const next = side === 'right' ? startWidth + (m.clientX - startX) : startWidth - (m.clientX - startX);
      if (next > 70) Transforms.setNodes(editor, { width: Math.round(next) }, { at: path() });
    };
    const up = () => {
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
    };
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
  };
  const collapsed = touch === 'cursor';
  // Up goes back to the picture, Down on to the next block, Enter to a new
  // paragraph after the picture.
  const onCaptionKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key !== 'ArrowUp' && e.key !== 'ArrowDown' && e.key !== 'Enter') return;
    e.preventDefault();
    e.stopPropagation();
    const at = path();
    const next = Path.next(at);
    if (e.key === 'ArrowDown' && !Editor.hasPath(editor, next)) return;
    // The editor still counts itself focused while its caption field has the
    // focus: told otherwise, focusing it puts the page's selection back on the
    // picture at once. Only then does the selection move, before the field
    // goes away with it.
    ReactEditor.blur(editor);
    ReactEditor.focus(editor);
    if (e.key === 'ArrowDown') Transforms.select(editor, Editor.start(editor, next));
    else if (e.key === 'Enter') editor.insertBreak();
  };
  return (
    <div {...attributes} className="ce-image-block">
      <div
        contentEditable={false}
        className="ce-figure"
        data-selected={selected ? 'true' : 'false'}
        style={width ? { width } : undefined}
      >
        {!el.url ? (
          <div className="ce-image-loading" aria-label="Loading picture" />
        ) : isWebAddress(el.url) && !broken ? (
          <img
            src={el.url}
            alt={el.caption ?? ''}
            onError={() => setBroken(true)}
            onLoad={(e) => {
              // The width is written once, when the element has none yet.
              if (typeof el.width !== 'number' && !readOnly) {
                const w = Math.round((e.currentTarget.parentElement as HTMLElement).getBoundingClientRect().width);
                if (w > 0) Transforms.setNodes(editor, { width: w }, { at: path() });
              }
            }}
          />
        ) : (
          <div className="ce-image-broken" aria-label="Broken picture">
            <ImageBroken size={40} aria-hidden />
          </div>
        )}
        {!readOnly && !options.disableImageResize && (
          <>
            <span className="ce-handle ce-handle-left" onMouseDown={(e) => startResize('left', e)} />
            <span className="ce-handle ce-handle-right" onMouseDown={(e) => startResize('right', e)} />
          </>
        )}
        {selected && collapsed && !readOnly ? (
          <input
            className="ce-caption-field"
            placeholder="Image Caption"
            onKeyDown={onCaptionKey}
            value={el.caption ?? ''}
            onChange={(e) => {
              const at = path();
              const caption = e.target.value;
              Editor.withoutNormalizing(editor, () => {
                Transforms.setNodes(editor, { caption }, { at });
                Transforms.insertText(editor, caption, {
                  at: { anchor: Editor.start(editor, at), focus: Editor.end(editor, at) },
                  voids: true,
                });
              });
            }}
          />
        ) : (
          <div className="ce-caption">{el.caption}</div>
        )}
      </div>
      {children}
    </div>
  );
}

export function renderElement(props: RenderElementProps, options: ElementOptions) {
  const { attributes, children } = props;
  const el = props.element as ContentElement;
  const style = alignStyle(el);
  switch (el.type) {
    case 'heading-one':
      return (
        <h1 {...attributes} style={style}>
          {children}
        </h1>
      );
    case 'heading-two':
      return (
        <h2 {...attributes} style={style}>
          {children}
        </h2>
      );
    case 'heading-three':
      return (
        <h3 {...attributes} style={style}>
          {children}
        </h3>
      );
    case 'heading-four':
      return (
        <h4 {...attributes} style={style}>
          {children}
        </h4>
      );
    case 'heading-five':
      return (
        <h5 {...attributes} style={style}>
          {children}
        </h5>
      );
    case 'heading-six':
      return (
        <h6 {...attributes} style={style}>
          {children}
        </h6>
      );
    case 'quote':
    case 'block-quote':
      return <blockquote {...attributes}>{children}</blockquote>;
    case 'code':
      return (
        <pre {...attributes} className="ce-code">
          {children}
        </pre>
      );
    case 'bulleted-list':
      return (
        <ul {...attributes} style={style}>
          {children}
        </ul>
      );
    case 'numbered-list':
      return (
        <ol {...attributes} style={style}>
          {children}
        </ol>
      );
    case 'list-item':
      return (
        <li {...attributes} style={style}>
          {children}
        </li>
      );
    case 'link':
      return <LinkElement {...props} options={options} />;
    case 'mention':
      return <MentionElement {...props} options={options} />;
    case 'image':
      return <ImageElement {...props} options={options} />;
    case 'paragraph':
      return (
        <p {...attributes} style={style}>
          {children}
        </p>
      );
    default:
      return <div {...attributes}>{children}</div>;
  }
}

/**
 * A run of top-level blocks as the editor groups them: the innermost runs
 * get a box of their own, which the browser lays out and paints only when it
 * comes near the view. Outer runs add no element.
 */
export function renderChunk({ attributes, children, lowest }: RenderChunkProps) {
  if (!lowest) return <>{children}</>;
  return (
    <div {...attributes} className="ce-chunk">
      {children}
    </div>
  );
}

export function renderLeaf({ attributes, children, leaf }: RenderLeafProps) {
  let out = children;
  if (leaf.bold) out = <strong>{out}</strong>;
  if (leaf.code) out = <code>{out}</code>;
  if (leaf.italic) out = <em>{out}</em>;
  if (leaf.underline) out = <u>{out}</u>;
  return <span {...attributes}>{out}</span>;
}
