import { Outlet } from 'react-router';
import { t } from '../../../engine';
import './AuthLayout.css';

/**
 * The frame of the sign-in screens: on the page gradient, a left column that
 * centres the product mark above the screen, and on wide windows a right
 * column with the sign-in picture.
 */
export function AuthLayout() {
  return (
    <div className="auth-layout">
      <main className="auth-layout__main">
        <div className="auth-layout__column">
          <img
            className="auth-layout__logo"
            src="/favicon.svg"
            width={48}
            height={48}
            alt={t('common.corvexa', 'Corvexa')}
          />
          <Outlet />
        </div>
      </main>
      <aside className="auth-layout__art" aria-hidden>
        <img className="auth-layout__picture" src="/bg-auth.webp" alt="" />
      </aside>
    </div>
  );
}
