import { useSyncExternalStore } from 'react';
import { getAppVersions, type VersionInfo } from '../../engine';
import { Channel, invoke, isShell } from '../shell/bridge';
import { APPLICATION_VERSION } from './config';
import { isForcedUpdate, isOptionalUpdate } from './version';

export type { VersionInfo } from '../../engine';

/** An update the shell's updater found. */
export interface ShellUpdate {
  rid: number;
  version: string;
  currentVersion: string;
  date?: string;
  body?: string;
}

export interface UpdaterState {
  isChecking: boolean;
  updateAvailable: boolean;
  forceUpdateRequired: boolean;
  versionInfo?: VersionInfo;
  error?: string;
  skipped: boolean;
  cachedVersion?: string;
}

export type UpdateStage = 'checking' | 'downloading' | 'installing' | 'completed' | 'error';

export interface UpdateProgress {
  stage: UpdateStage;
  progress: number;
  message: string;
  error?: string;
}

type DownloadEvent =
  | { event: 'Started'; data: { contentLength?: number } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

const initialState: UpdaterState = {
  isChecking: false,
  updateAvailable: false,
  forceUpdateRequired: false,
  skipped: false,
};

// One updater per page, created on first use; it lives as long as the page.
let state: UpdaterState = initialState;
let created = false;
let downloaded: { update: ShellUpdate; bytesRid: number } | undefined;
const subscribers = new Set<() => void>();

function update(change: Partial<UpdaterState>): void {
  state = { ...state, ...change };
  for (const notify of subscribers) notify();
}

function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : String(error);
}

function ensureCreated(): void {
  if (created) return;
  created = true;
  if (!isShell()) return;
  invoke<string>('get_app_version')
    .then((version) => update({ cachedVersion: version }))
    .catch((error: unknown) => console.warn('[updater] could not read the app version', error));
}

export function getUpdaterState(): UpdaterState {
  ensureCreated();
  return state;
}

/** React: the updater state, re-rendering when it changes. */
export function useUpdaterState(): UpdaterState {
  ensureCreated();
  return useSyncExternalStore(
    (notify) => {
      subscribers.add(notify);
      return () => subscribers.delete(notify);
    },
    () => state,
  );
}

/** The running version: the shell's when known, else this build's. */
export function getCurrentVersion(): string {
  ensureCreated();
  if (isShell()) return state.cachedVersion || APPLICATION_VERSION || '0.1.0';
  return APPLICATION_VERSION || '0.1.0';
}

/**
 * Reads the update manifest and decides between a forced and an optional
 * update, then asks the shell's own check, which is what a download uses:
 * the update is offered (forced or not) only when that check confirms one.
 * A manifest the shell finds nothing in for this platform, or a check that
 * fails, offers nothing, since "Update Now" could then only fail. Gives true
 * when the update dialog should show. Never throws.
 */
export async function checkForUpdates(showDialog = true): Promise<boolean> {
  ensureCreated();
  if (!isShell() || state.skipped) return false;
  update({ isChecking: true, error: undefined });
  try {
    let failure: string | undefined;
    const versionInfo: VersionInfo | null = await getAppVersions((report) => {
      failure = report.message;
    });
    if (!versionInfo) {
      console.error('[updater]', failure ?? 'no manifest');
      throw new Error('Unable to check for updates');
    }
    const current = getCurrentVersion();
    const forced = isForcedUpdate(current, versionInfo.minimumVersion);
    const available =
      !forced && typeof versionInfo.version === 'string' && isOptionalUpdate(current, versionInfo.version);
    update({ versionInfo, forceUpdateRequired: false, updateAvailable: false });
    if (!forced && !(available && showDialog)) return false;

    const found = await invoke<ShellUpdate | null>('plugin:updater|check');
    if (!found || !found.version) return false;
    update({ forceUpdateRequired: forced, updateAvailable: available });
    return true;
  } catch (error) {
    update({ error: errorText(error) });
    return false;
  } finally {
    update({ isChecking: false });
  }
}

/**
 * Downloads the update through the shell, reporting each stage to
 * `onProgress`, and calls `done` with the downloaded update (or nothing and a
 * text when there is none). A failed download reports stage "error" and
 * rejects.
 */
export async function downloadUpdate(
  onProgress: (progress: UpdateProgress) => void,
  done: (update: ShellUpdate | null, message?: string) => void,
): Promise<void> {
  try {
    onProgress({ stage: 'checking', progress: 0, message: 'Checking for updates...' });
    const found = await invoke<ShellUpdate | null>('plugin:updater|check');
    if (!found) {
      done(null, 'No update available to install');
      return;
    }
    onProgress({ stage: 'downloading', progress: 0, message: 'Downloading update... 0%' });
    let total = 0;
    let count = 0;
    const channel = new Channel<DownloadEvent>((event) => {
      if (event.event === 'Started') {
        total = event.data.contentLength ?? 0;
        count = 0;
      } else if (event.event === 'Progress') {
        count += event.data.chunkLength;
      }
      const percent = total > 0 ? Math.round((count * 100) / total) : 0;
      onProgress({ stage: 'downloading', progress: percent, message: `Downloading update... ${percent}%` });
    });
    let bytesRid: number;
    try {
      bytesRid = await invoke<number>('plugin:updater|download', {
        rid: found.rid,
        onEvent: channel.id,
        timeout: 10000,
      });
    } finally {
      channel.close();
    }
    downloaded = { update: found, bytesRid };
    onProgress({ stage: 'completed', progress: 100, message: `Update downloaded successfully ${found.version}` });
    done(found);
  } catch (error) {
    const message = errorText(error);
    update({ error: message });
    onProgress({ stage: 'error', progress: 0, message: 'Update failed', error: message });
    throw error;
  }
}

/** Installs the downloaded update through the shell; rejects with the reason. */
export async function installUpdate(): Promise<void> {
  if (!downloaded) throw new Error('No downloaded update to install');
  await invoke('plugin:updater|install', { updateRid: downloaded.update.rid, bytesRid: downloaded.bytesRid });
}

/** "Not Now": no dialog for the rest of this run. */
export function skipUpdate(): void {
  update({ skipped: true, updateAvailable: false });
}

/** Quits and starts the installed program again. */
export async function relaunch(): Promise<void> {
  await invoke('plugin:process|restart');
}

/** For tests: a fresh updater. */
export function resetUpdaterForTests(): void {
  state = initialState;
  created = false;
  downloaded = undefined;
  subscribers.clear();
}
