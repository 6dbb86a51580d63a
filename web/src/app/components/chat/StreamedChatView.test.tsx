import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { createElement } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  areaEvent,
  assistantMessage,
  createdEvent,
  nodeEvent,
  optionsEvent,
  resourceEvent,
  userMessage,
} from '../../../testing/assistantStandIn';

const standIn = vi.hoisted(() => ({
  current: null as null | import('../../../testing/assistantStandIn').AssistantStandIn,
}));

vi.mock('../../../engine/assistant', async () => {
  const { createAssistantStandIn } = await import('../../../testing/assistantStandIn');
  standIn.current = createAssistantStandIn();
  return standIn.current;
});
vi.mock('../../../engine', () => ({
  t: (_id: string, text?: string) => text ?? _id,
  colorShade: (color: string | null | undefined, shade: string) => `${color ?? 'accent'}:${shade}`,
}));

const { StreamedChatView } = await import('./StreamedChatView');
const chat = () => standIn.current!;

const handlers = () => ({
  onSubmit: vi.fn(),
  onSubmitSelections: vi.fn(),
  onSelectFile: vi.fn(),
  onCreateResourceFromURL: vi.fn(),
  onPressNode: vi.fn(),
});

function renderChat(props: Partial<Parameters<typeof StreamedChatView>[0]> = {}) {
  const given = { ...handlers(), ...props };
  render(createElement(StreamedChatView, given));
  return given;
}

const messages = () => screen.queryAllByTestId('chat-message');
const field = () => screen.getByPlaceholderText('Talk it out...') as HTMLTextAreaElement;

beforeEach(() => {
  chat().reset();
  vi.clearAllMocks();
});
afterEach(cleanup);

describe('messages', () => {
  it('draws user text beside an avatar, assistant text in a bubble, and skips empty messages', () => {
    chat().setSession({
      messages: [userMessage('I study history'), assistantMessage(''), assistantMessage('**Great** choice')],
    });
    renderChat();
    expect(messages().map((row) => row.dataset.role)).toEqual(['user', 'assistant']);
    expect(within(messages()[0]).getByText('I study history').closest('.chat-bubble')).toBeNull();
    const bubble = messages()[1].querySelector('.chat-bubble')!;
    expect(bubble.querySelector('strong')?.textContent).toBe('Great');
  });

  it.each([
    ['keeps http links', '[site](https://example.com/a)', 'https://example.com/a'],
    ['keeps mail links', '[write](mailto:ada@example.com)', 'mailto:ada@example.com'],
    ['drops javascript: links', '[click](javascript:alert(1))', null],
    ['drops data: links', '[pic](data:text/html;base64,PHNjcmlwdD4=)', null],
  ])('%s', (_name, markdown, href) => {
    chat().setSession({ messages: [assistantMessage(markdown)] });
    renderChat();
    const link = messages()[0].querySelector('a');
    expect(link).not.toBeNull();
    expect(link!.getAttribute('href')).toBe(href);
  });

  it('shows raw HTML as text and keeps single line breaks', () => {
    chat().setSession({
      messages: [assistantMessage('<img src=x onerror="alert(1)"><b>bold?</b>\nsecond line')],
    });
    renderChat();
    const bubble = messages()[0].querySelector('.chat-bubble')!;
    expect(bubble.querySelector('img')).toBeNull();
    expect(bubble.querySelector('b')).toBeNull();
    expect(bubble.textContent).toContain('<b>bold?</b>');
    expect(bubble.querySelector('br')).not.toBeNull();
  });

  it('opens a link through the browser instead of navigating the page', () => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    chat().setSession({ messages: [assistantMessage('[docs](https://example.com/docs)')] });
    renderChat();
    const link = messages()[0].querySelector('a')!;
    const event = new MouseEvent('click', { bubbles: true, cancelable: true });
    link.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    expect(open).toHaveBeenCalledWith('https://example.com/docs', '_blank', 'noopener,noreferrer');
    open.mockRestore();
  });
});

describe('display-event groups', () => {
  it('groups by type in order of first occurrence, with item suggestions in a strip below the bubble', () => {
    chat().setSession({
      messages: [
        assistantMessage('Pick', [
          areaEvent('a1', 'Design'),
          nodeEvent('n1', 'Goals'),
          optionsEvent([{ id: 'o1', value: 'Yes please', label: 'Yes' }]),
          areaEvent('a2', 'Hobby'),
          resourceEvent('r1', 'Article', 'https://example.com/article'),
        ]),
      ],
    });
    renderChat();
    const row = messages()[0];
    const bubble = row.querySelector('.chat-bubble')!;
    const inBubble = [...bubble.querySelectorAll('[data-testid^="chat-group-"]')].map((group) =>
      group.getAttribute('data-testid'),
    );
    expect(inBubble).toEqual(['chat-group-area_suggestion', 'chat-group-options']);
    expect(
      within(bubble.querySelector('[data-testid="chat-group-area_suggestion"]') as HTMLElement)
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual(['Design', 'Hobby']);
    const strip = row.querySelector('[data-testid="chat-group-items"]')!;
    expect(bubble.contains(strip)).toBe(false);
    expect(
      within(strip as HTMLElement)
        .getAllByTestId('chat-item-card')
        .map((card) => card.textContent),
    ).toEqual(['Goals', 'Article']);
  });

  it('disables the groups of every message but the last assistant one, and all while streaming', () => {
    const first = assistantMessage('First', [areaEvent('a1', 'Design')]);
    const last = assistantMessage('Second', [areaEvent('a2', 'Hobby')]);
    chat().setSession({ messages: [first, userMessage('ok'), last] });
    renderChat();
    expect((screen.getByRole('button', { name: 'Design' }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Hobby' }) as HTMLButtonElement).disabled).toBe(false);
    act(() => chat().setSession({ loading: { streaming: true, callingTool: false, uploading: false } }));
    expect((screen.getByRole('button', { name: 'Hobby' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('shows the hint that fits the options group', () => {
    chat().setSession({
      messages: [assistantMessage('One', [optionsEvent([{ id: 'o', value: 'v', label: 'L' }], true)])],
    });
    renderChat();
    expect(screen.getByText('Select one or multiple.')).toBeTruthy();
    cleanup();
    chat().setSession({ messages: [assistantMessage('One', [optionsEvent([{ id: 'o', value: 'v', label: 'L' }])])] });
    renderChat();
    expect(screen.getByText('Tap on the name to select it.')).toBeTruthy();
  });

  it('draws a user message with created items as one card, an assistant message as one card per item', () => {
    const events = [
      createdEvent('r1', 'First', 'https://a.example'),
      createdEvent('r2', 'Second', 'https://b.example'),
    ];
    chat().setSession({ messages: [userMessage('', events), assistantMessage('Saved', events)] });
    const given = renderChat();
    const [user, assistant] = messages();
    expect(
      within(user)
        .getAllByTestId('chat-item-card')
        .map((card) => card.textContent),
    ).toEqual(['First']);
    expect(within(assistant).getAllByTestId('chat-item-card')).toHaveLength(2);
    fireEvent.click(within(assistant).getAllByTestId('chat-item-card')[1]);
    expect(given.onPressNode).toHaveBeenCalledWith(expect.objectContaining({ id: 'r2' }));
  });
});

describe('selections', () => {
  it('sends a single choice at once with its value, not its label', () => {
    const message = assistantMessage('Purpose?', [
      optionsEvent([
        { id: 'study', value: 'Studies and courses', label: 'Studies' },
        { id: 'work', value: 'Work projects', label: 'Work' },
      ]),
    ]);
    chat().setSession({ messages: [message] });
    const given = renderChat();
    fireEvent.click(screen.getByRole('button', { name: 'Work' }));
    expect(given.onSubmit).toHaveBeenCalledWith('Work projects');
    expect(chat().toggleSelection).toHaveBeenCalledWith(message.id, 'options', 'work');
  });

  it('marks picked areas with a check in their colour and a remove mark that deselects', () => {
    const message = assistantMessage('Areas', [areaEvent('a1', 'Design', 'teal'), areaEvent('a2', 'Hobby', 'orange')]);
    chat().setSession({ messages: [message] });
    renderChat();
    const design = screen.getByRole('button', { name: 'Design' });
    expect(within(design).getByTestId('chat-tag-plus')).toBeTruthy();
    fireEvent.click(design);
    expect(design.getAttribute('aria-pressed')).toBe('true');
    expect(within(design).getByTestId('chat-tag-check').getAttribute('fill')).toBe('teal:normal');
    expect(chat().getChatSession().selections).toEqual([
      { messageId: message.id, id: 'a1', value: 'Design', type: 'area_suggestion', applied: true },
      { messageId: message.id, id: 'a2', value: 'Hobby', type: 'area_suggestion', applied: false },
    ]);
    fireEvent.click(screen.getByRole('button', { name: 'Remove' }));
    expect(design.getAttribute('aria-pressed')).toBe('false');
    expect(screen.queryByRole('button', { name: 'Remove' })).toBeNull();
  });

  it('toggles a suggested resource card with its own type and shows the check mark', () => {
    const message = assistantMessage('Items', [
      nodeEvent('n1', 'Goals'),
      resourceEvent('r1', 'Article', 'https://x.example'),
    ]);
    chat().setSession({ messages: [message] });
    renderChat();
    const [, article] = screen.getAllByTestId('chat-item-card');
    fireEvent.click(article);
    expect(chat().toggleSelection).toHaveBeenCalledWith(message.id, 'resource_suggestion', 'r1');
    expect(within(article).getByTestId('chat-item-card-check')).toBeTruthy();
  });
});

describe('footer', () => {
  it('shows the running tool, else "Thinking", while the assistant works', () => {
    chat().setSession({
      messages: [assistantMessage('')],
      loading: { streaming: true, callingTool: true, uploading: false },
      toolCalls: [
        {
          id: 't1',
          toolName: 'suggest_areas',
          displayName: 'Preparing area suggestions',
          status: 'started',
          timestamp: '',
        },
      ],
    });
    renderChat();
    expect(screen.getByRole('status').textContent).toBe('Preparing area suggestions');
    act(() =>
      chat().setSession({
        toolCalls: [
          {
            id: 't1',
            toolName: 'suggest_areas',
            displayName: 'Preparing area suggestions',
            status: 'completed',
            timestamp: '',
          },
        ],
      }),
    );
    expect(screen.getByRole('status').textContent).toBe('Thinking');
  });

  it.each([
    [
      'options with several picks',
      [
        optionsEvent(
          [
            { id: 'a', value: 'A', label: 'A' },
            { id: 'b', value: 'B', label: 'B' },
          ],
          true,
        ),
      ],
      'A',
      'Add selected',
    ],
    ['area suggestions', [areaEvent('a1', 'Design')], 'Design', 'Add to Mind'],
  ])(
    'offers the pick button for %s once something is picked, and hands the picks back',
    (_name, events, pick, label) => {
      const message = assistantMessage('Choose', events);
      chat().setSession({ messages: [message] });
      const given = renderChat();
      expect(screen.queryByRole('button', { name: label })).toBeNull();
      fireEvent.click(screen.getByRole('button', { name: pick }));
      fireEvent.click(screen.getByRole('button', { name: label }));
      expect(given.onSubmitSelections).toHaveBeenCalledWith(
        message.id,
        expect.arrayContaining([expect.objectContaining({ messageId: message.id, applied: true })]),
      );
    },
  );

  it('offers no pick button for a single-choice question, nor for a greeting', () => {
    chat().setSession({
      messages: [assistantMessage('Hi', [areaEvent('a1', 'Design')], 'greeting-1')],
      selections: [{ messageId: 'greeting-1', id: 'a1', value: 'Design', type: 'area_suggestion', applied: true }],
    });
    renderChat();
    expect(screen.queryByRole('button', { name: 'Add to Mind' })).toBeNull();
    cleanup();
    const single = assistantMessage('One', [
      optionsEvent([
        { id: 'a', value: 'A', label: 'A' },
        { id: 'b', value: 'B', label: 'B' },
      ]),
    ]);
    chat().setSession({
      messages: [single],
      selections: [{ messageId: single.id, id: 'a', value: 'A', type: 'options', applied: true }],
    });
    renderChat();
    expect(screen.queryByRole('button', { name: 'Add selected' })).toBeNull();
  });

  it('shows the rating buttons only when the host rates', () => {
    const message = assistantMessage('Answer', [areaEvent('a1', 'Design')]);
    chat().setSession({ messages: [message] });
    const onLike = vi.fn();
    renderChat({ onLike, onDislike: vi.fn() });
    fireEvent.click(screen.getByRole('button', { name: 'Like' }));
    expect(onLike).toHaveBeenCalledWith(message.id);
    cleanup();
    renderChat();
    expect(screen.queryByRole('button', { name: 'Like' })).toBeNull();
  });
});

describe('input', () => {
  it('sends on Enter, breaks the line on Shift+Enter, and empties the field', () => {
    const given = renderChat();
    fireEvent.change(field(), { target: { value: 'History of art' } });
    fireEvent.keyDown(field(), { key: 'Enter', shiftKey: true });
    expect(given.onSubmit).not.toHaveBeenCalled();
    fireEvent.keyDown(field(), { key: 'Enter' });
    expect(given.onSubmit).toHaveBeenCalledWith('History of art');
    expect(field().value).toBe('');
  });

  it.each([
    ['an empty message', '', 'Message is required'],
    ['a message of 1001 characters', 'x'.repeat(1001), 'Message must be less than 1000 characters'],
  ])('refuses %s with its reason', (_name, text, reason) => {
    const given = renderChat();
    fireEvent.change(field(), { target: { value: text } });
    fireEvent.keyDown(field(), { key: 'Enter' });
    expect(given.onSubmit).not.toHaveBeenCalled();
    expect(screen.getByRole('alert').textContent).toBe(reason);
    expect(field().value).toBe(text);
  });

  it('sends a message of exactly 1000 characters', () => {
    const given = renderChat();
    fireEvent.change(field(), { target: { value: 'y'.repeat(1000) } });
    fireEvent.click(screen.getByRole('button', { name: 'Send' }));
    expect(given.onSubmit).toHaveBeenCalledWith('y'.repeat(1000));
  });

  it('turns a pasted web address into a link item and leaves the field empty; other text pastes normally', () => {
    const given = renderChat();
    const pasted = fireEvent.paste(field(), { clipboardData: { getData: () => 'https://example.com/article' } });
    expect(pasted).toBe(false); // the paste was taken over
    expect(given.onCreateResourceFromURL).toHaveBeenCalledWith('https://example.com/article');
    expect(field().value).toBe('');
    const plain = fireEvent.paste(field(), { clipboardData: { getData: () => 'just words' } });
    expect(plain).toBe(true);
    expect(given.onCreateResourceFromURL).toHaveBeenCalledTimes(1);
  });

  it('disables the field and both buttons, with a spinner, while anything is busy', () => {
    renderChat();
    for (const loading of [
      { streaming: true, callingTool: false, uploading: false },
      { streaming: false, callingTool: true, uploading: false },
      { streaming: false, callingTool: false, uploading: true },
    ]) {
      act(() => chat().setSession({ loading }));
      expect(field().disabled).toBe(true);
      expect((screen.getByRole('button', { name: 'Add a file' }) as HTMLButtonElement).disabled).toBe(true);
      const send = screen.getByRole('button', { name: 'Send' });
      expect((send as HTMLButtonElement).disabled).toBe(true);
      expect(send.querySelector('.kit-spinner')).not.toBeNull();
    }
    act(() => chat().setSession({ loading: { streaming: false, callingTool: false, uploading: false } }));
    expect(field().disabled).toBe(false);
  });

  it('hands an accepted chosen file over and skips other types', () => {
    const given = renderChat();
    const chooser = screen.getByTestId('chat-file-chooser') as HTMLInputElement;
    expect(chooser.accept.split(',')).toHaveLength(22);
    const pdf = new File(['%PDF'], 'paper.pdf', { type: 'application/pdf' });
    const movie = new File(['moov'], 'clip.mov', { type: 'video/quicktime' });
    fireEvent.change(chooser, { target: { files: [movie] } });
    fireEvent.change(chooser, { target: { files: [pdf] } });
    expect(given.onSelectFile).toHaveBeenCalledTimes(1);
    expect(given.onSelectFile).toHaveBeenCalledWith(pdf);
  });

  it('is not drawn when the host hides it', () => {
    renderChat({ hideInput: true });
    expect(screen.queryByPlaceholderText('Talk it out...')).toBeNull();
  });
});
