import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { AppUpdateModal, type AppUpdateModalProps } from './AppUpdateModal';
import type { UpdateProgress } from './updater';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function renderModal(overrides: Partial<AppUpdateModalProps> = {}) {
  const props: AppUpdateModalProps = {
    currentVersion: '0.1.12',
    minimumVersion: '0.0.0',
    latestVersion: '0.1.13',
    versionInfo: { version: '0.1.13', pub_date: '2026-12-01', platforms: {}, notes: 'Faster maps\n<b>bold</b>' },
    onUpdate: vi.fn(),
    onInstall: vi.fn(() => Promise.resolve()),
    onRelaunch: vi.fn(),
    onSkip: vi.fn(),
    isForced: false,
    ...overrides,
  };
  const view = render(<AppUpdateModal {...props} />);
  return { props, ...view };
}

// Starts the update and gives the functions the dialog handed to onUpdate.
function startUpdate(props: AppUpdateModalProps) {
  fireEvent.click(screen.getByText('Update Now'));
  const [onProgress, done] = vi.mocked(props.onUpdate).mock.calls[0];
  return {
    progress: (p: UpdateProgress) => act(() => onProgress(p)),
    done: (...args: Parameters<typeof done>) => act(() => done(...args)),
  };
}

describe('AppUpdateModal offer', () => {
  it('offers an optional update that can be put off', () => {
    const { props, container } = renderModal();
    expect(screen.getByText('Update Available')).toBeTruthy();
    expect(screen.getByText('A new version is available.')).toBeTruthy();
    expect(screen.getByText("What's New in version 0.1.13")).toBeTruthy();
    const notes = container.querySelector('pre')!;
    expect(notes.textContent).toBe('Faster maps\n<b>bold</b>');
    expect(notes.querySelector('b')).toBeNull();
    expect(screen.getByText('You can update now or skip to continue using the current version.')).toBeTruthy();
    fireEvent.click(screen.getByText('Not Now'));
    expect(props.onSkip).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['the close button', () => fireEvent.click(screen.getByLabelText('Close'))],
    ['Escape', () => fireEvent.keyDown(window, { key: 'Escape' })],
  ])('skips when closed with %s', (_name, close) => {
    const { props } = renderModal();
    close();
    expect(props.onSkip).toHaveBeenCalledTimes(1);
  });

  it('cannot be dismissed when the update is forced', () => {
    const onSkip = vi.fn();
    const { container } = renderModal({ isForced: true, onSkip });
    expect(screen.getByText('Update Required')).toBeTruthy();
    expect(screen.getByText('Your app version is outdated and no longer supported.')).toBeTruthy();
    expect(screen.getByText('You must update to continue using Corvexa.')).toBeTruthy();
    expect(screen.queryByText('Not Now')).toBeNull();
    expect(screen.queryByLabelText('Close')).toBeNull();
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.click(container.querySelector('.app-update__backdrop')!);
    expect(onSkip).not.toHaveBeenCalled();
  });

  it('shows each stage on the button and a bar only above 0%', () => {
    const { props, container } = renderModal();
    const run = startUpdate(props);
    const button = () => container.querySelector('.app-update__button--primary') as HTMLButtonElement;
    expect(button().disabled).toBe(true);
    expect((screen.getByText('Not Now') as HTMLButtonElement).disabled).toBe(true);
    const stages: Array<[UpdateProgress, string, boolean]> = [
      [{ stage: 'checking', progress: 0, message: '' }, 'Checking for updates...', false],
      [{ stage: 'downloading', progress: 0, message: '' }, 'Downloading update...', false],
      [{ stage: 'downloading', progress: 40, message: '' }, 'Downloading update...', true],
      [{ stage: 'installing', progress: 100, message: '' }, 'Installing update...', false],
      [{ stage: 'completed', progress: 100, message: '' }, 'Update completed!', false],
    ];
    for (const [progress, label, bar] of stages) {
      run.progress(progress);
      expect(button().textContent).toBe(label);
      expect(container.querySelector('[role="progressbar"]') !== null).toBe(bar);
    }
  });

  it('shows "Update failed" with the reason in red, buttons still disabled', () => {
    const { props, container } = renderModal();
    const run = startUpdate(props);
    run.progress({ stage: 'error', progress: 0, message: 'Update failed', error: 'signature verification failed' });
    run.done(null, 'signature verification failed');
    expect(screen.getByText('Update failed')).toBeTruthy();
    expect(container.querySelector('.app-update__error')!.textContent).toBe('signature verification failed');
    expect((screen.getByText('Update failed') as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('AppUpdateModal after the download', () => {
  it('installs and relaunches three seconds later', async () => {
    vi.useFakeTimers();
    const { props } = renderModal();
    startUpdate(props).done({ rid: 1, version: '0.1.13', currentVersion: '0.1.12' });
    expect(screen.getByText('Update Completed!')).toBeTruthy();
    expect(screen.getByText('Corvexa will close and restart with the updated version.')).toBeTruthy();
    await act(async () => {
      fireEvent.click(screen.getByText('Install & Relaunch'));
    });
    expect(props.onInstall).toHaveBeenCalledTimes(1);
    expect(props.onRelaunch).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(2999));
    expect(props.onRelaunch).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(props.onRelaunch).toHaveBeenCalledTimes(1);
  });

  it('offers the manual download when the installation fails', async () => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    const { props } = renderModal({ onInstall: vi.fn(() => Promise.reject(new Error('cannot replace the program'))) });
    startUpdate(props).done({ rid: 1, version: '0.1.13', currentVersion: '0.1.12' });
    await act(async () => {
      fireEvent.click(screen.getByText('Install & Relaunch'));
    });
    expect(screen.getByText('Installation Failed')).toBeTruthy();
    expect(screen.getByText('The automatic installation failed. You can download the update manually.')).toBeTruthy();
    expect(screen.getByText('cannot replace the program')).toBeTruthy();
    expect(screen.getByText('This will open the download page in your browser.')).toBeTruthy();
    fireEvent.click(screen.getByText('Download Manually'));
    expect(open).toHaveBeenCalledWith(
      'https://releases.corvexa.app/production/linux/releases/corvexa-shell',
      '_blank',
      'noopener,noreferrer',
    );
    expect(props.onRelaunch).not.toHaveBeenCalled();
  });
});
