import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createElement } from 'react';
import { createMemoryRouter, Outlet, RouterProvider } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { assistantMessage, optionsEvent } from '../../../testing/assistantStandIn';
import { loadPage } from '../auth/pageLoad';

const standIn = vi.hoisted(() => ({
  current: null as null | import('../../../testing/assistantStandIn').AssistantStandIn,
}));
const facade = vi.hoisted(() => ({
  knowledgeBase: undefined as undefined | { id: string; name: string },
  logout: vi.fn(async () => true),
}));

vi.mock('../../../engine/assistant', async () => {
  const { createAssistantStandIn } = await import('../../../testing/assistantStandIn');
  standIn.current = createAssistantStandIn();
  return standIn.current;
});
vi.mock('../../../engine', () => ({
  t: (_id: string, text?: string) => text ?? _id,
  colorShade: () => '#000',
  dispatch: vi.fn(),
  logout: facade.logout,
  useTheme: () => ({ leftWidth: 320, rightWidth: 320, activeDetailTab: 1, activeOverviewDisplay: 1 }),
  useUser: () => ({ user: { name: 'Ada', email: 'ada@example.com', picture: null }, onboardingSteps: [] }),
  useKnowledgeBases: () => ({ knowledgeBases: [], knowledgeBase: facade.knowledgeBase, synchronizing: false }),
}));
vi.mock('../auth/pageLoad', () => ({ loadPage: vi.fn(), replacePage: vi.fn() }));

const { QuillarionOnboarding, QuillarionOnboardingLayout, QuillarionOnboardingSuccess } =
  await import('./QuillarionOnboarding');
const { Onboarding } = await import('../onboarding/Onboarding');
const chat = () => standIn.current!;

function renderAt(path: string) {
  const screens = [
    { path: 'onboarding', element: createElement(Onboarding) },
    {
      path: 'quillarion-onboarding',
      element: createElement(QuillarionOnboardingLayout),
      children: [
        { index: true, element: createElement(QuillarionOnboarding) },
        { path: 'success', element: createElement(QuillarionOnboardingSuccess) },
      ],
    },
  ];
  const router = createMemoryRouter(
    [
      {
        path: '/',
        element: createElement(Outlet),
        children: [...screens, { path: '*', element: createElement('div', { 'data-testid': 'elsewhere' }) }],
      },
    ],
    { initialEntries: [path] },
  );
  render(createElement(RouterProvider, { router }));
  return router;
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((done) => (resolve = done));
  return { promise, resolve };
}

beforeEach(() => {
  chat().reset();
  vi.clearAllMocks();
  facade.knowledgeBase = undefined;
});
afterEach(cleanup);

describe('intro view', () => {
  it('shows the introduction with the badge', () => {
    renderAt('/quillarion-onboarding');
    expect(screen.getByText('Quillarion 0.2')).toBeTruthy();
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Meet Quillarion,your partner in thought');
    expect(
      screen.getByText(
        "Whether you're learning, building, or researching, Quillarion helps you make sense of what you know and discover what you didn't.",
      ),
    ).toBeTruthy();
    expect(
      screen.getByText(
        'And now, Quillarion will help you set up your Digital Mind - just chat with him and follow his hints.',
      ),
    ).toBeTruthy();
    expect((screen.getByRole('img', { name: 'Corvexa' }) as HTMLImageElement).width).toBe(80);
  });

  it('spins while the first mind is prepared, then opens the chat and sends the hidden "start" once', async () => {
    const started = deferred<boolean>();
    chat().startGuidedSetUp.mockReturnValueOnce(started.promise);
    renderAt('/quillarion-onboarding');
    const button = screen.getByRole('button', { name: 'Start chatting' }) as HTMLButtonElement;
    fireEvent.click(button);
    expect(button.disabled).toBe(true);
    expect(button.querySelector('.kit-spinner')).not.toBeNull();
    await act(async () => started.resolve(true));
    expect(screen.getByRole('heading', { name: 'Setting up your Mind' })).toBeTruthy();
    expect(chat().sendMessage).toHaveBeenCalledTimes(1);
    expect(chat().sendMessage).toHaveBeenCalledWith('start', true);
    expect(screen.getByText('Quillarion 0.2')).toBeTruthy();
  });

  it('stays on the introduction when no mind could be made or opened', async () => {
    chat().startGuidedSetUp.mockResolvedValueOnce(false);
    renderAt('/quillarion-onboarding');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Start chatting' })));
    expect(screen.getByRole('button', { name: 'Start chatting' })).toBeTruthy();
    expect(screen.queryByRole('heading', { name: 'Setting up your Mind' })).toBeNull();
    expect(chat().sendMessage).not.toHaveBeenCalled();
  });

  it('signs out and goes to sign-in', async () => {
    const router = renderAt('/quillarion-onboarding');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Sign out' })));
    expect(facade.logout).toHaveBeenCalledTimes(1);
    expect(router.state.location.pathname).toBe('/auth');
  });
});

describe('chat view', () => {
  async function openChat() {
    renderAt('/quillarion-onboarding');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Start chatting' })));
  }

  it('sends what the user types and hands picks, links and files to the set-up', async () => {
    const message = assistantMessage('Purpose?', [
      optionsEvent(
        [
          { id: 'a', value: 'Studies and courses', label: 'Studies' },
          { id: 'b', value: 'Work projects', label: 'Work' },
        ],
        true,
      ),
    ]);
    chat().setSession({ messages: [message] });
    await openChat();
    fireEvent.click(screen.getByRole('button', { name: 'Work' }));
    fireEvent.click(screen.getByRole('button', { name: 'Add selected' }));
    expect(chat().submitSetUpSelections).toHaveBeenCalledWith(message.id);

    const field = screen.getByPlaceholderText('Talk it out...');
    fireEvent.paste(field, { clipboardData: { getData: () => 'https://example.com/post' } });
    expect(chat().addLinkInSetUp).toHaveBeenCalledWith('https://example.com/post');
    fireEvent.change(field, { target: { value: 'Medieval history' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(chat().sendMessage).toHaveBeenLastCalledWith('Medieval history');
  });

  it('hides the input and offers "Continue" once the mind is named; Continue loads the mind as a new page', async () => {
    await openChat();
    expect(screen.queryByRole('button', { name: 'Continue' })).toBeNull();
    act(() => chat().setContinueVisible(true));
    expect(screen.queryByPlaceholderText('Talk it out...')).toBeNull();
    const button = screen.getByRole('button', { name: 'Continue' });
    await act(async () => fireEvent.click(button));
    expect(chat().continueAfterSetUp).toHaveBeenCalledTimes(1);
    expect(loadPage).toHaveBeenCalledWith('/kb-1/library');
  });

  it('ends the chat session when the page is left', async () => {
    await openChat();
    cleanup();
    expect(chat().resetSession).toHaveBeenCalled();
  });
});

describe('addresses', () => {
  it('leads "/onboarding" straight on to the set-up', () => {
    const router = renderAt('/onboarding');
    expect(router.state.location.pathname).toBe('/quillarion-onboarding');
    expect(screen.getByRole('button', { name: 'Start chatting' })).toBeTruthy();
  });

  it("sends the success screen on to the open mind's library", () => {
    facade.knowledgeBase = { id: 'kb-7', name: 'Mine' };
    const router = renderAt('/quillarion-onboarding/success');
    expect(screen.getByRole('heading', { name: 'Your Mind is set! Time to explore it.' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
    expect(router.state.location.pathname).toBe('/kb-7/library');
  });

  it('loads "/" as a new page from the success screen without an open mind, so the start opens one', () => {
    renderAt('/quillarion-onboarding/success');
    fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
    expect(loadPage).toHaveBeenCalledWith('/');
  });
});
