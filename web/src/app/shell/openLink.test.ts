import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from './fakeShell';
import { openLink } from './openLink';

let shell: FakeShell | undefined;
afterEach(() => {
  shell?.remove();
  shell = undefined;
  vi.restoreAllMocks();
});

describe('openLink', () => {
  it('asks the shell to open the link inside it', () => {
    shell = installFakeShell({ 'plugin:opener|open_url': () => null });
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    openLink('https://example.com/a');
    expect(shell.calls).toEqual([{ command: 'plugin:opener|open_url', args: { url: 'https://example.com/a' } }]);
    expect(open).not.toHaveBeenCalled();
  });

  it('opens a new browser window outside the shell', () => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    openLink('mailto:ada@example.com');
    expect(open).toHaveBeenCalledWith('mailto:ada@example.com', '_blank', 'noopener,noreferrer');
  });

  it('falls back to the browser when the shell call throws at once', () => {
    shell = installFakeShell({});
    (window.__CORVEXA_IPC__ as { invoke: unknown }).invoke = () => {
      throw new Error('bridge gone');
    };
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    openLink('https://example.com/b');
    expect(open).toHaveBeenCalledWith('https://example.com/b', '_blank', 'noopener,noreferrer');
  });

  it.each(['javascript:alert(1)', 'file:///etc/passwd', 'corvexa://node/1', 'not a url'])(
    'opens nothing for %s',
    (url) => {
      shell = installFakeShell({ 'plugin:opener|open_url': () => null });
      vi.spyOn(console, 'warn').mockImplementation(() => {});
      const open = vi.spyOn(window, 'open').mockImplementation(() => null);
      openLink(url);
      expect(shell.calls).toEqual([]);
      expect(open).not.toHaveBeenCalled();
    },
  );
});
