import { t } from '../../../engine';
import type { Progress } from './useSavingScreen';

/** The card shown while a saving screen works: its message and a bar of the progress in per cent. */
export function ProgressCard({ progress }: { progress: Progress }) {
  const percent = Math.max(0, Math.min(100, progress.progress));
  return (
    <div className="saving-screen__progress" role="status" data-testid="saving-progress" data-progress={percent}>
      <p className="saving-screen__progress-message">
        {progress.message || t('extension.loading_data', 'Loading data')}
      </p>
      <div className="saving-screen__bar">
        <div className="saving-screen__bar-fill" style={{ width: `${percent}%` }} />
      </div>
    </div>
  );
}
