import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MessageCallback } from '../../engine';
import { installFakeShell, type FakeShell } from '../shell/fakeShell';
import {
  checkForUpdates,
  downloadUpdate,
  getCurrentVersion,
  getUpdaterState,
  resetUpdaterForTests,
  skipUpdate,
  type UpdateProgress,
} from './updater';

// The manifest comes from the engine's getAppVersions; where and how the
// engine reads it is tested with the facade (engine/updates.test.ts).
const { getAppVersions } = vi.hoisted(() => ({ getAppVersions: vi.fn() }));
vi.mock('../../engine', () => ({ getAppVersions }));

let shell: FakeShell | undefined;

function manifest(fields: Record<string, unknown>) {
  return { version: '0.1.13', pub_date: '2026-12-01', platforms: {}, ...fields };
}

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  shell?.remove();
  shell = undefined;
  resetUpdaterForTests();
  getAppVersions.mockReset();
  vi.restoreAllMocks();
});

const update = { rid: 3, version: '0.1.13', currentVersion: '0.1.12' };

describe('checkForUpdates', () => {
  it('fetches nothing outside the shell', async () => {
    expect(await checkForUpdates()).toBe(false);
    expect(getAppVersions).not.toHaveBeenCalled();
    expect(getCurrentVersion()).toBe('0.1.12');
  });

  const cases: Array<{
    name: string;
    fields: Record<string, unknown>;
    shellFinds: boolean;
    result: boolean;
    forced: boolean;
    available: boolean;
  }> = [
    {
      name: 'a minimum above the installed version forces',
      fields: { minimumVersion: '0.1.13' },
      shellFinds: true,
      result: true,
      forced: true,
      available: false,
    },
    {
      // The shell would find nothing to download: a forced dialog could only end in "Update failed".
      name: 'a minimum above the installed version the shell cannot find shows nothing',
      fields: { minimumVersion: '0.1.13' },
      shellFinds: false,
      result: false,
      forced: false,
      available: false,
    },
    {
      name: 'a newer version written with v is offered',
      fields: { version: 'v0.1.13' },
      shellFinds: true,
      result: true,
      forced: false,
      available: true,
    },
    {
      // For instance a manifest without this platform's entry.
      name: 'a newer version the shell cannot find shows nothing',
      fields: {},
      shellFinds: false,
      result: false,
      forced: false,
      available: false,
    },
    {
      name: 'the installed version offers nothing',
      fields: { version: '0.1.12' },
      shellFinds: true,
      result: false,
      forced: false,
      available: false,
    },
  ];
  it.each(cases)('$name', async ({ fields, shellFinds, result, forced, available }) => {
    shell = installFakeShell({
      get_app_version: () => '0.1.12',
      'plugin:updater|check': () => (shellFinds ? update : null),
    });
    getAppVersions.mockResolvedValue(manifest(fields));
    expect(await checkForUpdates()).toBe(result);
    const state = getUpdaterState();
    expect(state.forceUpdateRequired).toBe(forced);
    expect(state.updateAvailable).toBe(available);
    expect(state.isChecking).toBe(false);
    expect(getAppVersions).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['a newer version', {}],
    ['a minimum above the installed version', { minimumVersion: '0.1.13' }],
  ])("shows nothing for %s when the shell's check fails", async (_name, fields) => {
    shell = installFakeShell({
      get_app_version: () => '0.1.12',
      'plugin:updater|check': () => {
        throw new Error('signature check failed');
      },
    });
    getAppVersions.mockResolvedValue(manifest(fields));
    expect(await checkForUpdates()).toBe(false);
    const state = getUpdaterState();
    expect(state.updateAvailable).toBe(false);
    expect(state.forceUpdateRequired).toBe(false);
    expect(state.error).toBe('signature check failed');
  });

  it('keeps "Unable to check for updates" when the manifest cannot be read', async () => {
    shell = installFakeShell({ get_app_version: () => '0.1.12' });
    getAppVersions.mockImplementation(async (report?: MessageCallback) => {
      report?.({ type: 'error', message: 'HTTP error! status: 503' });
      return null;
    });
    expect(await checkForUpdates()).toBe(false);
    expect(getUpdaterState().error).toBe('Unable to check for updates');
    expect(console.error).toHaveBeenCalledWith('[updater]', 'HTTP error! status: 503');
  });

  it('asks nothing more after "Not Now" in this run', async () => {
    shell = installFakeShell({ get_app_version: () => '0.1.12', 'plugin:updater|check': () => update });
    getAppVersions.mockResolvedValue(manifest({}));
    expect(await checkForUpdates()).toBe(true);
    skipUpdate();
    expect(getUpdaterState().updateAvailable).toBe(false);
    getAppVersions.mockClear();
    expect(await checkForUpdates()).toBe(false);
    expect(getAppVersions).not.toHaveBeenCalled();
  });

  it('uses the version the shell reports', async () => {
    shell = installFakeShell({ get_app_version: () => '0.1.20' });
    getUpdaterState();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(getCurrentVersion()).toBe('0.1.20');
  });
});

describe('downloadUpdate', () => {
  function progressOf(events: unknown[]) {
    shell = installFakeShell({
      get_app_version: () => '0.1.12',
      'plugin:updater|check': () => update,
      'plugin:updater|download': (args) => {
        for (const event of events) shell!.send(args.onEvent as number, event);
        return 11;
      },
    });
    const reports: UpdateProgress[] = [];
    const done = vi.fn();
    return { run: () => downloadUpdate((p) => reports.push(p), done), reports, done };
  }

  it('reports percentages of a download with a known size', async () => {
    const { run, reports, done } = progressOf([
      { event: 'Started', data: { contentLength: 200 } },
      { event: 'Progress', data: { chunkLength: 50 } },
      { event: 'Progress', data: { chunkLength: 150 } },
      { event: 'Finished' },
    ]);
    await run();
    expect(reports.map((r) => [r.stage, r.progress, r.message])).toEqual([
      ['checking', 0, 'Checking for updates...'],
      ['downloading', 0, 'Downloading update... 0%'],
      ['downloading', 0, 'Downloading update... 0%'],
      ['downloading', 25, 'Downloading update... 25%'],
      ['downloading', 100, 'Downloading update... 100%'],
      ['downloading', 100, 'Downloading update... 100%'],
      ['completed', 100, 'Update downloaded successfully 0.1.13'],
    ]);
    expect(done).toHaveBeenCalledWith(update);
    const download = shell!.calls.find((c) => c.command === 'plugin:updater|download')!;
    expect(download.args).toMatchObject({ rid: 3, timeout: 10000 });
  });

  it('stays at 0% while the size is unknown and still completes', async () => {
    const { run, reports, done } = progressOf([
      { event: 'Started', data: {} },
      { event: 'Progress', data: { chunkLength: 4096 } },
      { event: 'Finished' },
    ]);
    await run();
    expect(reports.filter((r) => r.stage === 'downloading').every((r) => r.progress === 0)).toBe(true);
    expect(done).toHaveBeenCalledWith(update);
  });

  it('ends in "Update failed" when the download or its signature fails', async () => {
    shell = installFakeShell({
      'plugin:updater|check': () => update,
      'plugin:updater|download': () => {
        throw new Error('signature verification failed');
      },
    });
    const reports: UpdateProgress[] = [];
    await expect(downloadUpdate((p) => reports.push(p), vi.fn())).rejects.toBeTruthy();
    expect(reports.at(-1)).toEqual({
      stage: 'error',
      progress: 0,
      message: 'Update failed',
      error: 'signature verification failed',
    });
    expect(getUpdaterState().error).toBe('signature verification failed');
  });

  it('reports that there is nothing to install', async () => {
    shell = installFakeShell({ 'plugin:updater|check': () => null });
    const done = vi.fn();
    await downloadUpdate(() => {}, done);
    expect(done).toHaveBeenCalledWith(null, 'No update available to install');
  });
});
