// The state of a saving screen that the browser extension opens: what it
// saves, in which mind, and its progress. It is held by the screen alone;
// the engine's extension operations do the requests with the screen's own
// tokens, so the state store never changes.
import { useCallback, useEffect, useRef, useState } from 'react';
import {
  extensionAuthenticate,
  extensionCreateAndApplyNodeArea,
  extensionCreateArea,
  extensionApplyNodeArea,
  extensionCreateNode,
  extensionCreateResource,
  extensionListMinds,
  extensionMoveItem,
  extensionOpenMind,
  extensionRemoveNodeArea,
  extensionUpdateNodeAndApplyAreas,
  readSelectionEvent,
  select,
  t,
  useSession,
  type ExtensionSession,
  type IArea,
  type IKnowledgeBase,
  type INode,
  type KnowledgeBasesState,
  type OpenedMind,
  type SelectionNote,
} from '../../../engine';
import { showReport } from '../../../kit/toast';
import { IOEventType, listenForExtension } from '../../extension/exchange';
import { readPictureEvent, type PictureToSave } from '../../extension/pictureEvent';

export type SavingKind = 'selection' | 'picture';

export interface Progress {
  state: boolean;
  progress: number;
  message: string;
}

/** How long the finished progress stays before the card goes away. */
export const PROGRESS_CLOSE_MS = 500;

const texts = {
  loading: () => t('extension.loading_data', 'Loading data'),
  opening: () => t('extension.opening_mind', 'Opening mind'),
  savingSelection: () => t('extension.saving_selection', 'Saving selection'),
  savingImage: () => t('extension.saving_image', 'Saving image'),
  saved: () => t('extension.saved_to_your_mind', 'Saved to your mind'),
  updating: () => t('extension.updating_item', 'Updating item'),
  updated: () => t('extension.item_updated', 'Item updated'),
  moving: () => t('extension.moving_item', 'Moving item'),
  mindNotFound: () => t('extension.mind_not_found', 'Mind not found'),
  couldNotCreate: () => t('extension.could_not_create_item', 'Could not create item'),
};

export interface SavingScreen {
  progress: Progress;
  /** Whether the progress card is shown instead of the saved item. */
  showCard: boolean;
  minds: IKnowledgeBase[];
  mind: OpenedMind | null;
  areas: IArea[];
  node: INode | null;
  session: ExtensionSession | null;
  updateNodeAndApplyAreas(values: Partial<INode> & { id: string }, selected: IArea[]): Promise<void>;
  createArea(name: string): Promise<IArea | null>;
  applyNodeArea(area: IArea): Promise<void>;
  removeNodeArea(area: IArea): Promise<void>;
  createAndApplyNodeArea(name: string): Promise<void>;
  moveTo(kbId: string): Promise<void>;
}

type Content = { kind: 'selection'; note: SelectionNote } | { kind: 'picture'; picture: PictureToSave };

const IDLE: Progress = { state: false, progress: 0, message: '' };

export function useSavingScreen(kind: SavingKind): SavingScreen {
  const stored = useSession();
  const [progress, setProgressState] = useState<Progress>({ state: true, progress: 10, message: texts.loading() });
  const [content, setContent] = useState<Content | null>(null);
  const [session, setSession] = useState<ExtensionSession | null>(null);
  const [minds, setMinds] = useState<IKnowledgeBase[]>([]);
  const [mind, setMind] = useState<OpenedMind | null>(null);
  const [areas, setAreas] = useState<IArea[]>([]);
  const [node, setNode] = useState<INode | null>(null);
  const saving = useRef<Content | null>(null);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const alive = useRef(true);

  const setProgress = useCallback((next: Progress) => {
    if (closeTimer.current) clearTimeout(closeTimer.current);
    closeTimer.current = null;
    if (alive.current) setProgressState(next);
  }, []);
  const later = useCallback((fn: () => void) => {
    if (closeTimer.current) clearTimeout(closeTimer.current);
    closeTimer.current = setTimeout(() => {
      closeTimer.current = null;
      if (alive.current) fn();
    }, PROGRESS_CLOSE_MS);
  }, []);
  // The finished progress stays a moment, then the card goes away.
  const finish = useCallback(
    (message: string) => {
      setProgress({ state: true, progress: 100, message });
      later(() => setProgressState(IDLE));
    },
    [later, setProgress],
  );

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
      if (closeTimer.current) clearTimeout(closeTimer.current);
    };
  }, []);

  // The content arrives with the extension's event; anything of another
  // shape is ignored.
  useEffect(() => {
    if (kind === 'selection') {
      return listenForExtension(IOEventType.IO_CONTEXT_MENU_DATA, (payload) => {
        void readSelectionEvent(payload).then((note) => {
          if (note && alive.current) setContent({ kind: 'selection', note });
        });
      });
    }
    return listenForExtension(IOEventType.IO_CONTEXT_MENU_RESOURCE_DATA, (payload) => {
      const picture = readPictureEvent(payload);
      if (picture) setContent({ kind: 'picture', picture });
    });
  }, [kind]);

  const { idToken, accessToken, refreshToken } = stored;
  // Saves once per content, as soon as the session's tokens and the content
  // are both there.
  useEffect(() => {
    if (!idToken || !accessToken || !refreshToken || !content || saving.current === content) return;
    saving.current = content;
    const failed = () => setProgress(IDLE);
    void (async () => {
      const working = await extensionAuthenticate({
        id_token: idToken,
        access_token: accessToken,
        refresh_token: refreshToken,
      });
      if (!working) return failed();
      setSession(working);
      const list = await extensionListMinds(working);
      setMinds(list);
      const openId = select<KnowledgeBasesState>('knowledgeBases').knowledgeBase?.id;
      const chosen = list.find((m) => m.id === openId) ?? list[0];
      if (!chosen) return; // no mind: the card stays, nothing is saved
      setProgress({ state: true, progress: 30, message: texts.opening() });
      const opened = await extensionOpenMind(working, chosen.id);
      if (!opened) return failed();
      setMind(opened);
      setAreas(opened.areas);
      let made: INode | null;
      if (content.kind === 'selection') {
        setProgress({ state: true, progress: 80, message: texts.savingSelection() });
        made = await extensionCreateNode(working, opened.kbToken, {
          name: content.note.name,
          contents: content.note.contents,
        });
      } else {
        setProgress({ state: true, progress: 80, message: texts.savingImage() });
        made = await extensionCreateResource(
          working,
          opened.kbToken,
          { name: content.picture.name },
          content.picture.file,
        );
      }
      if (!made) return failed();
      if (alive.current) setNode(made);
      finish(texts.saved());
    })();
  }, [idToken, accessToken, refreshToken, content, finish, setProgress]);

  const updateNodeAndApplyAreas = async (values: Partial<INode> & { id: string }, selected: IArea[]) => {
    if (!session || !mind || !values.id) return;
    // One operation of the engine patches the item and then its areas.
    setProgress({ state: true, progress: 30, message: texts.updating() });
    const updated = await extensionUpdateNodeAndApplyAreas(
      session,
      mind.kbToken,
      values,
      selected,
      undefined,
      showReport,
    );
    if (!alive.current) return;
    setNode(updated);
    if (updated) finish(texts.updated());
    else setProgress(IDLE);
  };

  const createArea = async (name: string) => {
    if (!session || !mind || !name.trim()) return null;
    const area = await extensionCreateArea(session, mind.kbToken, { name: name.trim() });
    if (area && alive.current) setAreas((was) => [...was, area]);
    return area;
  };

  const applyNodeArea = async (area: IArea) => {
    if (!session || !mind || !node) return;
    const next = await extensionApplyNodeArea(session, mind.kbToken, area, node);
    if (next && alive.current) setNode(next);
  };

  const removeNodeArea = async (area: IArea) => {
    if (!session || !mind || !node) return;
    const next = await extensionRemoveNodeArea(session, mind.kbToken, area, node);
    if (next && alive.current) setNode(next);
  };

  const createAndApplyNodeArea = async (name: string) => {
    if (!session || !mind || !node || !name.trim()) return;
    const made = await extensionCreateAndApplyNodeArea(session, mind.kbToken, { name: name.trim() }, node);
    if (!made || !alive.current) return;
    setAreas((was) => [...was, made.area]);
    setNode(made.node);
  };

  // The item is made in the chosen mind before it leaves the first one, so
  // a failure leaves it where it was.
  const moveTo = async (kbId: string) => {
    if (!session || !mind || !node || kbId === mind.kbId) return;
    setProgress({ state: true, progress: 30, message: texts.opening() });
    const target = await extensionOpenMind(session, kbId);
    if (!target) {
      later(() => setProgressState({ state: true, progress: 100, message: texts.mindNotFound() }));
      return;
    }
    setProgress({ state: true, progress: 70, message: texts.moving() });
    const moved = await extensionMoveItem(
      kind === 'selection' ? 'note' : 'resource',
      session,
      node,
      mind.kbToken,
      target.kbToken,
      showReport,
    );
    if (!alive.current) return;
    if (!moved) {
      later(() => setProgressState({ state: true, progress: 100, message: texts.couldNotCreate() }));
      return;
    }
    setMind(target);
    setAreas(target.areas);
    setNode(moved.node);
    finish(texts.moving());
  };

  const tokensMissing = !idToken || !accessToken || !refreshToken;
  return {
    progress,
    showCard: progress.state || !content || !node || tokensMissing,
    minds,
    mind,
    areas,
    node,
    session,
    updateNodeAndApplyAreas,
    createArea,
    applyNodeArea,
    removeNodeArea,
    createAndApplyNodeArea,
    moveTo,
  };
}
