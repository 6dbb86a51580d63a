// The content editor: a node's body shown and written on Slate, with the
// formatting bar, shortcuts, links, images and "@" mentions, saved whole
// after a quiet period. The rules behind it live in the engine (repair on
// load, the "@" window, mention relations, the quiet-period timer); this
// component draws and forwards.
import isHotkey from 'is-hotkey';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { Editor, Range, Transforms, type Descendant } from 'slate';
import { Editable, ReactEditor, Slate, type RenderElementProps } from 'slate-react';
import {
  createMentionRelation,
  createResources,
  loadContent,
  mentionSearch,
  mentionSuggestions,
  closeMentionSearch,
  convertSelectionToItem,
  nodeOperations,
  offersSelectionAsItem,
  saveContents,
  syncMentions,
  waitForQuiet,
  type MentionSuggestion,
  type INode,
} from '../../../engine';
import {
  insertImage,
  insertMention,
  mentionValues,
  plainText,
  replaceWithInline,
  selectDocumentEdge,
  textBeforeCursor,
  toggleMark,
} from './commands';
import type { DeleteBackwardInfo } from './contentRules';
import { EditorSession } from './editorSession';
import { renderChunk, renderElement, renderLeaf, type ElementOptions } from './Elements';
import { SelectionItemButton } from './SelectionItemButton';
import { selectedElementsOf } from './selectedElements';
import { Toolbar } from './Toolbar';
import type { ContentElement, Mark, MentionValueProps } from './types';
import { openLinkSafely } from './urls';
import './ContentEditor.css';

const HOTKEYS: Record<string, Mark> = { 'mod+b': 'bold', 'mod+i': 'italic', 'mod+u': 'underline', 'mod+`': 'code' };
const IMAGE_MIMES = ['image/png', 'image/jpg', 'image/jpeg'];
const IS_APPLE = typeof navigator !== 'undefined' && /Mac OS X/.test(navigator.userAgent);
// The keys that go to the start or the end of the body, with Shift
// extending the selection.
const EDGE_KEYS: Array<[string, 'start' | 'end']> = [
  ['mod+home', 'start'],
  ['mod+end', 'end'],
  ...(IS_APPLE
    ? ([
        ['mod+up', 'start'],
        ['mod+down', 'end'],
      ] as Array<[string, 'start' | 'end']>)
    : []),
];

export interface ContentEditorProps extends ElementOptions {
  /** The edited node; its `contents` is the body shown unless `initialValue` is given. */
  node: INode | null;
  /** Whether the user may change the mind; false shows the body read-only. */
  canModify?: boolean;
  /** Called with the node the server gave back after each save. */
  onSaved?: (node: INode) => void;
  initialValue?: unknown;
  id?: string;
  /** A test id for the editable surface. */
  testId?: string;
  readOnly?: boolean;
  hideToolbar?: boolean;
  compactToolbar?: boolean;
  placeholder?: string;
  debounceMs?: number;
  disableMention?: boolean;
  disablePasteLinkAsResource?: boolean;
  disableImageUpload?: boolean;
  /** Receives the document after the quiet period instead of the built-in save. */
  onChange?: (document: Descendant[]) => void;
  onClickImageUpload?: () => void;
  onClickFileUpload?: () => void;
  onPasteSingleLink?: (url: string) => void;
  onDeleteBackward?: (info: DeleteBackwardInfo) => void;
  onFailedToUpload?: (messageKey: string) => void;
}

interface MentionState {
  target: Range | null;
  search: string;
}
const defaultMentionState: MentionState = { target: null, search: '' };

// The "Create new item" offer: the selection's text and where the button stands.
interface ItemOffer {
  name: string;
  style: React.CSSProperties;
}
const OFFER_DELAY_MS = 100;

const isContentChange = (editor: Editor) => editor.operations.some((op) => op.type !== 'set_selection');
const touchesMentions = (editor: Editor) =>
  editor.operations.some(
    (op) => (op.type === 'insert_node' || op.type === 'remove_node') && mentionValues([op.node]).length > 0,
  );

/** The editor for one node's body. Remount it (key) or pass another node to load another body. */
export function ContentEditor(props: ContentEditorProps) {
  const nodeId = props.node?.id ?? '';
  const loaded = useMemo(
    () => loadContent(props.initialValue !== undefined ? props.initialValue : props.node?.contents),
    // Loaded once per node: later copies of the same node do not reset the text.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [nodeId],
  );
  return <EditorSurface key={nodeId} {...props} initial={loaded.document as Descendant[]} invalid={loaded.invalid} />;
}

function EditorSurface(props: ContentEditorProps & { initial: Descendant[]; invalid: boolean }) {
  const { node, initial, invalid, debounceMs = 4000 } = props;
  const readOnly = props.readOnly || props.canModify === false;
  const nodeId = node?.id ?? '';
  const propsRef = useRef(props);
  useEffect(() => {
    propsRef.current = props;
  });
  const [mention, setMentionState] = useState<MentionState>(defaultMentionState);
  const mentionRef = useRef(mention);
  const setMention = (next: MentionState) => {
    mentionRef.current = next;
    setMentionState(next);
  };
  const [menuStyle, setMenuStyle] = useState<React.CSSProperties | undefined>(undefined);
  const [suggestions, setSuggestions] = useState<MentionSuggestion[]>([]);
  const [highlight, setHighlight] = useState(0);
  const [warning, setWarning] = useState(invalid);
  const [offer, setOffer] = useState<ItemOffer | null>(null);
  const [convertingToItem, setConvertingToItem] = useState(false);
  const offerTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(offerTimer.current), []);
  const containerRef = useRef<HTMLDivElement>(null);
  const fileRef = useRef<HTMLInputElement>(null);

  const [session] = useState(() => new EditorSession());
  const editor = session.editor;

  // A pasted address: a provisional link, replaced by a mention of the link
  // item once the server made it.
  const insertResource = useCallback(
    async (url: string) => {
      const link: ContentElement = { type: 'link', url, children: [{ text: url, identifier: Date.now() }] };
      Transforms.insertNodes(editor, link);
      const [entry] = Editor.nodes(editor, { match: (n) => n === link });
      const ref = entry ? Editor.pathRef(editor, entry[1]) : null;
      const made = await createResources({
        data: { url, name: url },
        connectTo: propsRef.current.node,
        enrichOnTheFly: true,
      });
      const item = made?.[0];
      if (!item || !ref?.current) return void ref?.unref();
      try {
        const at = ref.current;
        Transforms.removeNodes(editor, { at });
        Transforms.insertNodes(
          editor,
          {
            type: 'mention',
            value: { type: 'Resource', resource: item.resource, node: item } as MentionValueProps,
            children: [{ text: item.name }],
          },
          { at },
        );
        Transforms.select(editor, Editor.after(editor, at) ?? Editor.end(editor, at));
      } catch (error) {
        console.warn('failed to add resource', error);
      }
      ref.unref();
    },
    [editor],
  );

  useEffect(() => {
    session.setOptions({
      onDeleteBackward: props.onDeleteBackward,
      onPasteSingleLink: props.onPasteSingleLink,
      disablePasteLinkAsResource: props.disablePasteLinkAsResource,
      insertResource: (url) => void insertResource(url),
    });
  }, [session, props.onDeleteBackward, props.onPasteSingleLink, props.disablePasteLinkAsResource, insertResource]);

  // The engine remembers what the loaded body mentions (not compared with
  // the relations).
  useEffect(() => {
    if (nodeId) void syncMentions(nodeId, mentionValues(editor.children), true);
  }, [editor, nodeId]);

  // Suggestions for the typed term: the engine's autocomplete waits for a
  // pause in typing and answers the newest text only.
  const mentionPanel = `mention:${nodeId}`;
  useEffect(() => {
    if (!mention.target) return;
    let live = true;
    void mentionSuggestions(mentionPanel, mention.search).then((found) => {
      if (live && found) {
        setSuggestions(found);
        setHighlight(0);
      }
    });
    return () => {
      live = false;
    };
  }, [mention.target, mention.search, mentionPanel]);
  useEffect(() => () => closeMentionSearch(mentionPanel), [mentionPanel]);

  const save = useCallback(
    (document: Descendant[]) => {
      const p = propsRef.current;
      if (p.onChange) return p.onChange(document);
      if (!nodeId) return;
      void saveContents(nodeId, document).then((saved) => saved && p.onSaved?.(saved));
    },
    [nodeId],
  );

  // The offer follows the selection: looked at again once changes have been
  // quiet for a moment, so dragging a selection does not measure each step.
  const offersItems = !readOnly && !props.disableMention;
  const evaluateOffer = () => {
    const { selection } = editor;
    const name = selection && !Range.isCollapsed(selection) ? plainText(editor, selection) : '';
    if (!name || !offersSelectionAsItem(name)) return setOffer(null);
    const box = containerRef.current?.getBoundingClientRect();
    try {
      const rect = ReactEditor.toDOMRange(editor, selection as Range).getBoundingClientRect();
      const left = rect.left - (box?.left ?? 0);
      const top = rect.top - (box?.top ?? 0) - 40;
      setOffer({ name, style: { top, left } });
    } catch {
      setOffer(null);
    }
  };

  const convertToItem = async (name: string) => {
    ReactEditor.focus(editor);
    const { selection } = editor;
    if (!selection || Range.isCollapsed(selection) || convertingToItem) return;
    // Text typed while the note is being made moves the remembered range along.
    const remembered = Editor.rangeRef(editor, selection);
    setConvertingToItem(true);
    try {
      const mention = await convertSelectionToItem(name, nodeId);
      const range = remembered.current;
      if (mention && range) replaceWithInline(editor, range, mention as ContentElement);
    } catch (error) {
      console.warn('failed to convert item', error);
    } finally {
      remembered.unref();
      setConvertingToItem(false);
      setOffer(null);
    }
  };

  const onDocumentChange = () => {
    selectedElementsOf(editor).update(editor);
    if (offersItems) {
      clearTimeout(offerTimer.current);
      offerTimer.current = setTimeout(evaluateOffer, OFFER_DELAY_MS);
    }
    if (!isContentChange(editor)) return;
    setWarning(false);
    if (touchesMentions(editor) && nodeId) void syncMentions(nodeId, mentionValues(editor.children));
    if (!readOnly) {
      // The timer runs in the engine, so a change made just before the
      // editor closes is still saved, to this node.
      void waitForQuiet(`content:${nodeId}`, debounceMs).then((quiet) => quiet && save(editor.children));
    }
    if (propsRef.current.disableMention || readOnly) return;
    const before = textBeforeCursor(editor);
    const found = before ? mentionSearch(before.text) : null;
    if (!before || !found?.found) {
      if (mentionRef.current.target) setMention(defaultMentionState);
      return;
    }
    const target = {
      anchor: { path: before.anchor, offset: before.offset - found.length },
      focus: { path: before.anchor, offset: before.offset },
    };
    // A run of several leaves: the at sign may sit in an earlier one.
    if (target.anchor.offset < 0) return setMention(defaultMentionState);
    setMention({ target, search: found.search });
    placeMenu(target);
  };

  // The suggestion box below the typed range, inside the editor's frame;
  // anchored to the right when it would leave it.
  const placeMenu = (target: Range) => {
    const box = containerRef.current?.getBoundingClientRect();
    if (!box) return;
    try {
      const rect = ReactEditor.toDOMRange(editor, target).getBoundingClientRect();
      const left = rect.left - box.left;
      const top = rect.bottom - box.top + 6;
      setMenuStyle(left + 300 > box.width ? { top, right: 32 } : { top, left });
    } catch {
      setMenuStyle({ top: 0, left: 0 });
    }
  };

  const closeMention = () => {
    setMention(defaultMentionState);
    setSuggestions([]);
  };

  const pick = (s: MentionSuggestion) => {
    const target = mentionRef.current.target;
    if (!target || !nodeId) return;
    ReactEditor.focus(editor);
    const value: MentionValueProps =
      s.type === 'AREA'
        ? { area: { id: s.entityId, name: s.name }, type: s.entityType }
        : { node: { id: s.entityId, name: s.name }, type: s.entityType };
    if (value.node) void createMentionRelation(nodeId, s.entityId);
    insertMention(editor, target, value);
    closeMention();
  };

  const createItem = async () => {
    const { target, search } = mentionRef.current;
    if (!target) return;
    try {
      const made = await nodeOperations.createNode({ name: search, type: 'Note' } as Partial<INode>);
      if (made && nodeId) {
        void createMentionRelation(nodeId, made.id);
        insertMention(editor, target, { type: 'Note', node: { id: made.id, name: made.name } });
      }
    } catch (error) {
      console.warn('Failure to create node from mention: ', error);
    }
    closeMention();
  };

  const uploadPictures = async (files: File[]) => {
    const pictures = files.filter((f) => IMAGE_MIMES.includes(f.type));
    for (const f of files)
      if (!IMAGE_MIMES.includes(f.type)) propsRef.current.onFailedToUpload?.('common.unsupported_file_type');
    if (pictures.length === 0) return;
    try {
      const made = await createResources({ files: pictures, connectTo: propsRef.current.node });
      for (const item of made ?? []) {
        ReactEditor.focus(editor);
        insertImage(editor, item as never);
      }
    } catch (error) {
      console.warn('[editor] picture upload', error);
    }
  };

  // The caption field of the picture the cursor stands on, if any.
  const captionField = (): HTMLInputElement | null => {
    const { selection } = editor;
    if (!selection || !Range.isCollapsed(selection)) return null;
    const image = Editor.above(editor, {
      at: selection,
      voids: true,
      match: (n) => (n as ContentElement).type === 'image',
    });
    if (!image) return null;
    try {
      return ReactEditor.toDOMNode(editor, image[0]).querySelector('input.ce-caption-field');
    } catch {
      return null;
    }
  };

  // Before and after every commit React measures the selection of a focused
  // editable element by walking its whole DOM up to the caret; in a long
  // note that walk is most of a keystroke's cost. The editor keeps its own
  // selection in step with the page, so React is told this element is not an
  // editable one. The attribute, which the browser and the editor go by,
  // stays as it is.
  useLayoutEffect(() => {
    let surface: HTMLElement;
    try {
      surface = ReactEditor.toDOMNode(editor, editor);
    } catch {
      return;
    }
    Object.defineProperty(surface, 'contentEditable', {
      configurable: true,
      get: () => 'inherit',
      set: (value: string) => surface.setAttribute('contenteditable', value),
    });
    return () => void delete (surface as { contentEditable?: string }).contentEditable;
  }, [editor]);

  // The body takes the focus when it opens, the caret at its start, unless
  // the host already put the focus somewhere (a form's name field).
  useEffect(() => {
    if (readOnly || editor.children.length === 0) return;
    const active = document.activeElement;
    if (active && active !== document.body) return;
    try {
      Transforms.select(editor, Editor.start(editor, []));
      ReactEditor.focus(editor);
    } catch {
      // not drawn yet
    }
  }, [editor, readOnly]);

  const rows = mention.target ? suggestions.length + (mention.search.trim() ? 1 : 0) : 0;
  const onKeyDown = (event: React.KeyboardEvent) => {
    if (mention.target) {
      if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        event.preventDefault();
        if (rows > 0) setHighlight((h) => (h + (event.key === 'ArrowDown' ? 1 : rows - 1)) % rows);
        return;
      }
      if (event.key === 'Enter' || event.key === 'Tab') {
        event.preventDefault();
        if (highlight < suggestions.length) {
          const s = suggestions[highlight];
          if (s) pick(s);
        } else if (rows > 0) void createItem();
        return;
      }
      if (event.key === 'Escape') {
        event.preventDefault();
        closeMention();
        return;
      }
    }
    if (event.key === 'ArrowDown' && captionField()) {
      event.preventDefault();
      captionField()?.focus();
      return;
    }
    for (const [keys, edge] of EDGE_KEYS) {
      const extend = isHotkey(`shift+${keys}`, event);
      if (extend || isHotkey(keys, event)) {
        event.preventDefault();
        selectDocumentEdge(editor, edge, extend);
        return;
      }
    }
    for (const hotkey in HOTKEYS) {
      if (isHotkey(hotkey, event)) {
        event.preventDefault();
        toggleMark(editor, HOTKEYS[hotkey]);
        return;
      }
    }
    if (isHotkey('shift+enter', event)) {
      event.preventDefault();
      editor.insertSoftBreak();
    }
  };

  // One drawing function for the editor's life: a new one would make Slate
  // draw every block again. It reads the host's latest options.
  const drawElement = useCallback((p: RenderElementProps) => {
    const host = propsRef.current;
    return renderElement(p, {
      disableAddLink: host.disableAddLink,
      disableImageResize: host.disableImageResize,
      getItemData: host.getItemData,
      onClickMention: (kind, id) => propsRef.current.onClickMention?.(kind, id),
      onClickLink: (url) =>
        propsRef.current.onClickLink ? propsRef.current.onClickLink(url) : void openLinkSafely(url),
      onCopyLink: (url) =>
        propsRef.current.onCopyLink
          ? propsRef.current.onCopyLink(url)
          : void navigator.clipboard?.writeText(url).catch(() => undefined),
    });
  }, []);

  return (
    <div className="ce-root" ref={containerRef} data-readonly={readOnly ? 'true' : 'false'}>
      {warning && (
        <div className="ce-warning" role="status">
          This note could not be read. It opens empty and stays as stored until you type.
        </div>
      )}
      <Slate editor={editor} initialValue={initial} onChange={onDocumentChange}>
        <Editable
          id={props.id}
          data-testid={props.testId}
          className="ce-editable"
          readOnly={readOnly}
          spellCheck={false}
          placeholder={readOnly ? undefined : (props.placeholder ?? 'Type something...')}
          renderElement={drawElement}
          renderChunk={renderChunk}
          renderLeaf={renderLeaf}
          onKeyDown={onKeyDown}
          onDrop={(event) => {
            if (readOnly || props.disableImageUpload) return false;
            const files = Array.from(event.dataTransfer.files);
            if (files.length === 0) return false;
            event.preventDefault();
            void uploadPictures(files);
            return true;
          }}
        />
        {!readOnly && !props.hideToolbar && (
          <Toolbar
            compact={props.compactToolbar}
            disableAddLink={props.disableAddLink}
            disableImageUpload={props.disableImageUpload}
            onClickFileUpload={props.onClickFileUpload}
            onPicture={() => {
              if (props.onClickImageUpload) return props.onClickImageUpload();
              if (fileRef.current) {
                fileRef.current.value = '';
                fileRef.current.click();
              }
            }}
          />
        )}
      </Slate>
      <input
        ref={fileRef}
        type="file"
        hidden
        multiple
        accept="image/png,image/jpg,image/jpeg"
        data-testid="ce-picture-input"
        onChange={(e) => void uploadPictures(Array.from(e.target.files ?? []))}
      />
      {offersItems && offer && (
        <SelectionItemButton
          style={offer.style}
          busy={convertingToItem}
          onPress={() => void convertToItem(offer.name)}
        />
      )}
      {mention.target && !readOnly && (
        <div className="ce-mention-menu" role="listbox" aria-label="Mention suggestions" style={menuStyle}>
          {suggestions.map((s, i) => (
            <div
              key={`${s.type}-${s.entityId}`}
              role="option"
              aria-selected={i === highlight}
              className="ce-mention-row"
              onMouseDown={(e) => {
                e.preventDefault();
                pick(s);
              }}
            >
              <span className="ce-mention-thumb" data-color={s.color ?? 'accent'} />
              <span className="ce-mention-name">{s.name}</span>
            </div>
          ))}
          {mention.search.trim() && (
            <div
              role="option"
              aria-selected={highlight === suggestions.length}
              className="ce-mention-row ce-create-row"
              onMouseDown={(e) => {
                e.preventDefault();
                void createItem();
              }}
            >
              Create a new item <strong>{mention.search}</strong>
            </div>
          )}
        </div>
      )}
    </div>
  );
}
