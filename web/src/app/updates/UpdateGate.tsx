import { AppUpdateModal } from './AppUpdateModal';
import {
  downloadUpdate,
  getCurrentVersion,
  installUpdate,
  relaunch,
  skipUpdate,
  useUpdaterState,
  type ShellUpdate,
  type UpdateProgress,
} from './updater';

/**
 * The update dialog, over everything while an update is forced or available
 * and the manifest has been read. The navigation guard runs the check
 * (checkForUpdates) and places this once its session check is done. Outside
 * the desktop shell the check does nothing, so nothing shows.
 */
export function UpdateGate() {
  const state = useUpdaterState();

  const info = state.versionInfo;
  if (!info || !(state.forceUpdateRequired || state.updateAvailable)) return null;

  const onUpdate = (
    onProgress: (progress: UpdateProgress) => void,
    done: (update: ShellUpdate | null, message?: string) => void,
  ) => {
    downloadUpdate(onProgress, done).catch((error: unknown) => {
      done(null, error instanceof Error ? error.message : String(error));
    });
  };

  return (
    <AppUpdateModal
      currentVersion={getCurrentVersion()}
      minimumVersion={info.minimumVersion ?? '0.0.0'}
      latestVersion={info.version}
      versionInfo={info}
      onUpdate={onUpdate}
      onInstall={installUpdate}
      onRelaunch={() => {
        relaunch().catch((error: unknown) => console.error('[updater] restart failed', error));
      }}
      onSkip={state.forceUpdateRequired ? undefined : skipUpdate}
      isForced={state.forceUpdateRequired}
    />
  );
}
