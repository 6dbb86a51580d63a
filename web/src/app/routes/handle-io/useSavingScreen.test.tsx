// The saving screens' steps with the engine's extension operations stubbed:
// what is saved where, the progress texts, and the failures that leave the
// progress card on screen.
import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useSavingScreen } from './useSavingScreen';

const engine = vi.hoisted(() => ({
  session: { idToken: 'id', accessToken: 'access', refreshToken: 'refresh', loading: false } as Record<string, unknown>,
  openMindId: undefined as string | undefined,
  extensionAuthenticate: vi.fn(),
  extensionListMinds: vi.fn(),
  extensionOpenMind: vi.fn(),
  extensionCreateNode: vi.fn(),
  extensionCreateResource: vi.fn(),
  extensionMoveItem: vi.fn(),
  readSelectionEvent: vi.fn(),
}));

vi.mock('../../../engine', () => ({
  t: (_id: string, text: string) => text,
  useSession: () => engine.session,
  select: () => ({ knowledgeBase: engine.openMindId ? { id: engine.openMindId } : undefined }),
  extensionAuthenticate: engine.extensionAuthenticate,
  extensionListMinds: engine.extensionListMinds,
  extensionOpenMind: engine.extensionOpenMind,
  extensionCreateNode: engine.extensionCreateNode,
  extensionCreateResource: engine.extensionCreateResource,
  extensionMoveItem: engine.extensionMoveItem,
  readSelectionEvent: engine.readSelectionEvent,
  extensionApplyNodeArea: vi.fn(),
  extensionRemoveNodeArea: vi.fn(),
  extensionCreateArea: vi.fn(),
  extensionCreateAndApplyNodeArea: vi.fn(),
  extensionUpdateNodeAndApplyAreas: vi.fn(),
}));
vi.mock('../../../kit/toast', () => ({ showReport: vi.fn() }));

const SESSION = { id_token: 'id', access_token: 'access', refresh_token: 'refresh' };
const mindOf = (id: string) => ({ kbId: id, kbToken: `token-${id}`, knowledgeBase: { id, name: id }, areas: [] });

function sendSelection() {
  act(() => {
    window.dispatchEvent(
      new CustomEvent('IO_CONTEXT_MENU_DATA', { detail: { payload: { title: 'T', metaData: { contents: [] } } } }),
    );
  });
}

beforeEach(() => {
  engine.openMindId = undefined;
  engine.extensionAuthenticate.mockResolvedValue(SESSION);
  engine.extensionListMinds.mockResolvedValue([{ id: 'a' }, { id: 'b' }]);
  engine.extensionOpenMind.mockImplementation(async (_s: unknown, id: string) => mindOf(id));
  engine.extensionCreateNode.mockResolvedValue({ id: 'n1', name: 'T' });
  engine.readSelectionEvent.mockResolvedValue({ name: 'T', contents: [] });
});

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe('useSavingScreen', () => {
  it('waits on "Loading data", then saves the selection into the open mind', async () => {
    engine.openMindId = 'b';
    const { result } = renderHook(() => useSavingScreen('selection'));
    expect(result.current.progress).toMatchObject({ state: true, progress: 10, message: 'Loading data' });
    expect(result.current.showCard).toBe(true);
    sendSelection();
    await waitFor(() => expect(result.current.progress.message).toBe('Saved to your mind'));
    expect(engine.extensionCreateNode).toHaveBeenCalledWith(SESSION, 'token-b', { name: 'T', contents: [] });
    await waitFor(() => expect(result.current.showCard).toBe(false));
    expect(result.current.node?.id).toBe('n1');
  });

  it('uses the first mind when the open one is not listed', async () => {
    engine.openMindId = 'gone';
    const { result } = renderHook(() => useSavingScreen('selection'));
    sendSelection();
    await waitFor(() => expect(result.current.mind?.kbId).toBe('a'));
  });

  it('stays on the card and saves nothing without a mind', async () => {
    engine.extensionListMinds.mockResolvedValue([]);
    const { result } = renderHook(() => useSavingScreen('selection'));
    sendSelection();
    await waitFor(() => expect(engine.extensionListMinds).toHaveBeenCalled());
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(engine.extensionCreateNode).not.toHaveBeenCalled();
    expect(result.current.showCard).toBe(true);
    expect(result.current.progress.message).toBe('Loading data');
  });

  it('ignores a selection event the engine refuses', async () => {
    engine.readSelectionEvent.mockResolvedValue(null);
    const { result } = renderHook(() => useSavingScreen('selection'));
    sendSelection();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(engine.extensionAuthenticate).not.toHaveBeenCalled();
    expect(result.current.showCard).toBe(true);
  });

  it.each([
    ['the chosen mind cannot be opened', 'Mind not found', () => engine.extensionOpenMind.mockResolvedValueOnce(null)],
    ['the item cannot be made there', 'Could not create item', () => engine.extensionMoveItem.mockResolvedValue(null)],
  ])('keeps the card with a message when %s', async (_name, message, arrange) => {
    const { result } = renderHook(() => useSavingScreen('selection'));
    sendSelection();
    await waitFor(() => expect(result.current.showCard).toBe(false));
    arrange();
    await act(() => result.current.moveTo('b'));
    await waitFor(() => expect(result.current.progress).toMatchObject({ state: true, progress: 100, message }));
    expect(result.current.mind?.kbId).toBe('a');
    expect(result.current.node?.id).toBe('n1');
  });

  it('after a move works in the other mind with the new item', async () => {
    engine.extensionMoveItem.mockResolvedValue({ node: { id: 'n2', name: 'T' }, sourceRemoved: true });
    const { result } = renderHook(() => useSavingScreen('selection'));
    sendSelection();
    await waitFor(() => expect(result.current.showCard).toBe(false));
    await act(() => result.current.moveTo('b'));
    expect(engine.extensionMoveItem).toHaveBeenCalledWith(
      'note',
      SESSION,
      expect.objectContaining({ id: 'n1' }),
      'token-a',
      'token-b',
      expect.any(Function),
    );
    await waitFor(() => expect(result.current.showCard).toBe(false));
    expect(result.current.mind?.kbId).toBe('b');
    expect(result.current.node?.id).toBe('n2');
  });
});
