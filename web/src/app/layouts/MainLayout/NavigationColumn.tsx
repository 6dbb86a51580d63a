import type { Icon } from '@phosphor-icons/react';
import { Books, Compass, GearSix, Sparkle } from '@phosphor-icons/react';
import { Link, useLocation, useSearchParams } from 'react-router';
import { t } from '../../../engine';
import { OnboardingSteps } from '../../components/onboarding/OnboardingSteps';
import { SearchParamsType, SettingsSection } from '../../router/queryKeys';

interface Destination {
  segment: string;
  label: string;
  icon: Icon;
}

/**
 * The column at the left of the mind frame: the mind's library, explorer
 * and assistant, each active while the address is within it, and at the
 * bottom the settings button.
 */
export function NavigationColumn({ slug }: { slug: string }) {
  const { pathname } = useLocation();
  const [searchParams, setSearchParams] = useSearchParams();
  const destinations: Destination[] = [
    { segment: 'library', label: t('navigation.library', 'Library'), icon: Books },
    { segment: 'explorer', label: t('navigation.explorer', 'Explorer'), icon: Compass },
    { segment: 'quillarion', label: t('navigation.quillarion', 'Quillarion'), icon: Sparkle },
  ];
  const settingsOpen = searchParams.has(SearchParamsType.Settings);

  return (
    <nav className="navigation-column" aria-label={t('navigation.label', 'Mind')}>
      <ul className="navigation-column__links">
        {destinations.map(({ segment, label, icon: LinkIcon }) => {
          const address = `/${slug}/${segment}`;
          const active = pathname.includes(address);
          return (
            <li key={segment}>
              <Link
                to={address}
                className={`navigation-column__link${active ? ' is-active' : ''}`}
                aria-current={active ? 'page' : undefined}
              >
                <span className="navigation-column__icon">
                  <LinkIcon size={22} weight={active ? 'fill' : 'regular'} aria-hidden />
                </span>
                <span className="navigation-column__label">{label}</span>
              </Link>
            </li>
          );
        })}
      </ul>
      <div className="navigation-column__bottom">
        <OnboardingSteps slug={slug} />
        <button
          type="button"
          className={`navigation-column__settings${settingsOpen ? ' is-active' : ''}`}
          aria-label={t('header.settings', 'Settings')}
          title={t('header.settings', 'Settings')}
          onClick={() =>
            setSearchParams((params) => {
              params.set(SearchParamsType.Settings, SettingsSection.Account);
              return params;
            })
          }
        >
          <GearSix size={22} weight={settingsOpen ? 'fill' : 'regular'} aria-hidden />
        </button>
      </div>
    </nav>
  );
}
