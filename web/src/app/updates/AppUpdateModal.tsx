import { useEffect, useRef, useState } from 'react';
import { CheckCircle, CircleNotch, X, XCircle } from '@phosphor-icons/react';
import { t } from '../../engine';
import { openLink } from '../shell/openLink';
import { manualDownloadUrl } from './config';
import type { ShellUpdate, UpdateProgress, UpdateStage, VersionInfo } from './updater';
import './AppUpdateModal.css';

export interface AppUpdateModalProps {
  currentVersion: string;
  /** The manifest's minimumVersion, else "0.0.0". */
  minimumVersion: string;
  latestVersion: string;
  versionInfo: VersionInfo;
  /** Runs the download; `done` gets the update, or nothing and a text. */
  onUpdate: (
    onProgress: (progress: UpdateProgress) => void,
    done: (update: ShellUpdate | null, message?: string) => void,
  ) => void;
  /** Installs the downloaded update; rejects with the reason. */
  onInstall: () => Promise<void>;
  /** Restarts into the installed update. */
  onRelaunch: () => void;
  /** "Not Now"; optional updates only. */
  onSkip?: () => void;
  isForced: boolean;
}

const RELAUNCH_DELAY_MS = 3000;

function stageLabel(stage: UpdateStage): string {
  switch (stage) {
    case 'checking':
      return t('updates.stage_checking', 'Checking for updates...');
    case 'downloading':
      return t('updates.stage_downloading', 'Downloading update...');
    case 'installing':
      return t('updates.stage_installing', 'Installing update...');
    case 'completed':
      return t('updates.stage_completed', 'Update completed!');
    case 'error':
      return t('updates.stage_error', 'Update failed');
  }
}

/**
 * The update dialog: the offer (with the download's progress), then the
 * downloaded screen with "Install & Relaunch", or the installation-failed
 * screen with the manual download. A forced dialog cannot be dismissed;
 * closing an optional one skips the update for this run. Mounting it starts
 * from the offer.
 */
export function AppUpdateModal({
  latestVersion,
  versionInfo,
  onUpdate,
  onInstall,
  onRelaunch,
  onSkip,
  isForced,
}: AppUpdateModalProps) {
  const [progress, setProgress] = useState<UpdateProgress | null>(null);
  const [downloaded, setDownloaded] = useState(false);
  const [installing, setInstalling] = useState(false);
  const [installError, setInstallError] = useState<string | null>(null);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const dismissable = !isForced && onSkip !== undefined;
  const dismiss = () => {
    if (dismissable) onSkip?.();
  };

  useEffect(() => {
    if (!dismissable) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onSkip?.();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [dismissable, onSkip]);

  const startUpdate = () => {
    setProgress({ stage: 'checking', progress: 0, message: '' });
    onUpdate(
      (next) => {
        if (mounted.current) setProgress(next);
      },
      (update, message) => {
        if (!mounted.current) return;
        if (update) {
          setDownloaded(true);
        } else {
          setProgress((last) => ({
            stage: 'error',
            progress: 0,
            message: t('updates.stage_error', 'Update failed'),
            error: last?.error ?? message,
          }));
        }
      },
    );
  };

  const install = async () => {
    setInstalling(true);
    try {
      await onInstall();
      setTimeout(onRelaunch, RELAUNCH_DELAY_MS);
    } catch (error) {
      if (!mounted.current) return;
      setInstalling(false);
      const text = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
      setInstallError(text || t('updates.installation_failed_default', 'Installation failed'));
    }
  };

  let body;
  if (installError !== null) {
    body = (
      <div className="app-update__result">
        <XCircle className="app-update__icon app-update__icon--failed" size={48} weight="fill" aria-hidden />
        <h2 className="app-update__title">{t('updates.installation_failed', 'Installation Failed')}</h2>
        <p className="app-update__text">
          {t(
            'updates.installation_failed_text',
            'The automatic installation failed. You can download the update manually.',
          )}
        </p>
        <p className="app-update__error">{installError}</p>
        <button
          type="button"
          className="app-update__button app-update__button--primary"
          onClick={() => openLink(manualDownloadUrl())}
        >
          {t('updates.download_manually', 'Download Manually')}
        </button>
        <p className="app-update__note">
          {t('updates.download_manually_note', 'This will open the download page in your browser.')}
        </p>
      </div>
    );
  } else if (downloaded) {
    body = (
      <div className="app-update__result">
        <CheckCircle className="app-update__icon app-update__icon--done" size={48} weight="fill" aria-hidden />
        <h2 className="app-update__title">{t('updates.update_completed', 'Update Completed!')}</h2>
        <p className="app-update__text">
          {t(
            'updates.update_completed_text',
            'The update has been downloaded successfully. Click "Install & Relaunch" to install & restart Corvexa with the new version.',
          )}
        </p>
        <button
          type="button"
          className="app-update__button app-update__button--primary"
          disabled={installing}
          onClick={() => void install()}
        >
          {installing ? (
            <>
              <CircleNotch className="app-update__spinner" size={16} aria-hidden />
              {t('updates.installing', 'Installing...')}
            </>
          ) : (
            t('updates.install_and_relaunch', 'Install & Relaunch')
          )}
        </button>
        <p className="app-update__note">
          {t('updates.install_note', 'Corvexa will close and restart with the updated version.')}
        </p>
      </div>
    );
  } else {
    const running = progress !== null;
    const showBar = progress?.stage === 'downloading' && progress.progress > 0;
    body = (
      <>
        <h2 className="app-update__title">
          {isForced
            ? t('updates.update_required', 'Update Required')
            : t('updates.update_available', 'Update Available')}
        </h2>
        <p className="app-update__text">
          {isForced
            ? t('updates.outdated', 'Your app version is outdated and no longer supported.')
            : t('updates.new_version', 'A new version is available.')}
        </p>
        {versionInfo.notes ? (
          <div className="app-update__notes">
            <h3 className="app-update__notes-title">
              {t('updates.whats_new', "What's New in version")} {latestVersion}
            </h3>
            <pre className="app-update__notes-text">{versionInfo.notes}</pre>
          </div>
        ) : null}
        {showBar ? (
          <div
            className="app-update__progress"
            role="progressbar"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={progress.progress}
          >
            <div className="app-update__progress-fill" style={{ width: `${progress.progress}%` }} />
          </div>
        ) : null}
        <div className="app-update__buttons">
          {!isForced && onSkip ? (
            <button type="button" className="app-update__button" disabled={running} onClick={onSkip}>
              {t('updates.not_now', 'Not Now')}
            </button>
          ) : null}
          <button
            type="button"
            className="app-update__button app-update__button--primary"
            disabled={running}
            onClick={startUpdate}
          >
            {running ? stageLabel(progress.stage) : t('updates.update_now', 'Update Now')}
          </button>
        </div>
        {progress?.stage === 'error' && progress.error ? <p className="app-update__error">{progress.error}</p> : null}
        <p className="app-update__note">
          {isForced
            ? t('updates.must_update', 'You must update to continue using Corvexa.')
            : t('updates.can_skip', 'You can update now or skip to continue using the current version.')}
        </p>
      </>
    );
  }

  return (
    <div className="app-update__backdrop" onClick={dismiss}>
      <div
        className="app-update"
        role="dialog"
        aria-modal="true"
        aria-label={isForced ? 'Update Required' : 'Update Available'}
        onClick={(event) => event.stopPropagation()}
      >
        {dismissable ? (
          <button type="button" className="app-update__close" aria-label="Close" onClick={dismiss}>
            <X size={16} aria-hidden />
          </button>
        ) : null}
        {body}
      </div>
    </div>
  );
}
