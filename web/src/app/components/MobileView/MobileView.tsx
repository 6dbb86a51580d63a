import { t } from '../../../engine';
import { StatuePicture } from '../pictures';
import './MobileView.css';

/**
 * All a phone or tablet gets: a word that the client is made for desktop
 * browsers, on the accent gradient with the statue at the bottom right.
 */
export function MobileView() {
  return (
    <main className="mobile-view">
      <div className="mobile-view__content">
        <h1 className="mobile-view__heading">{t('mobile.welcome', 'Welcome to Corvexa')}</h1>
        <p className="mobile-view__text">
          {t(
            'mobile.still_in_development',
            'Corvexa for mobile is still in development, please access Corvexa via desktop browser',
          )}
        </p>
      </div>
      <StatuePicture className="mobile-view__statue" size={326} />
    </main>
  );
}
