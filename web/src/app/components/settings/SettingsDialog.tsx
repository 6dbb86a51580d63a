import { SignOut } from '@phosphor-icons/react';
import { useNavigate } from 'react-router';
import { logout, t, useKB, useOwnedKBs, useUser } from '../../../engine';
import { Avatar } from '../../../kit/avatar';
import { SettingsSection } from '../../router/queryKeys';
import { useUpdaterState, getCurrentVersion } from '../../updates/updater';
import { AccountSection } from './AccountSection';
import { DialogFrame } from './DialogFrame';
import { MindSection } from './MindSection';
import { useSettingsQuery } from './useSettingsQuery';
import { logoutIO } from '../../extension/exchange';

// Sections that are dialogs of their own: the settings dialog is closed
// while one of them is shown.
const SEPARATE_DIALOGS = new Set<string>([
  SettingsSection.ChangePassword,
  'delete-account',
  SettingsSection.DeleteMind,
]);

function RightColumn({ section, settingsId }: { section: string; settingsId: string }) {
  const kb = useKB(settingsId);
  if (section === SettingsSection.Account) return <AccountSection />;
  if (!kb) return null;
  return <MindSection key={kb.id} kb={kb} />;
}

/**
 * The settings dialog, open while the query key `settings` names a section:
 * at the left the account and the user's own minds, at the right the
 * account section or the settings of the mind `settings-id`.
 */
export function SettingsDialog() {
  const { section, settingsId, setSection, close } = useSettingsQuery();
  const { user } = useUser();
  const ownMinds = useOwnedKBs(user?.id);
  const navigate = useNavigate();
  // The shell's version arrives once after start; until then the build's.
  useUpdaterState();
  const version = getCurrentVersion();
  const open = section !== '' && !SEPARATE_DIALOGS.has(section);

  const signOut = async () => {
    await logout();
    logoutIO();
    void navigate('/auth');
  };

  return (
    <DialogFrame
      open={open}
      onClose={close}
      title={t('header.settings', 'Settings')}
      hideTitle
      className="settings-dialog--main"
      testId="settings-dialog"
    >
      <div className="settings-layout">
        <nav className="settings-menu" aria-label={t('header.settings', 'Settings')}>
          <div className="settings-menu__who">
            <Avatar src={user?.picture} size={32} />
            <span className="settings-menu__identity">
              <span className="settings-menu__name">{user?.name}</span>
              <span className="settings-menu__email">{user?.email}</span>
            </span>
          </div>
          <div className="settings-menu__group">{t('account.general', 'General')}</div>
          <button
            type="button"
            className="settings-menu__entry"
            aria-current={section === SettingsSection.Account ? 'page' : undefined}
            onClick={() => setSection(SettingsSection.Account)}
          >
            {t('account.account', 'Account')}
          </button>
          <div className="settings-menu__group">{t('account.minds', 'Minds')}</div>
          <div className="settings-menu__minds">
            {ownMinds.map((kb) => (
              <button
                type="button"
                key={kb.id}
                className="settings-menu__entry"
                aria-current={section !== SettingsSection.Account && settingsId === kb.id ? 'page' : undefined}
                onClick={() => setSection(SettingsSection.Mind, kb.id)}
              >
                {kb.thumbnail && (
                  <img className="settings-menu__thumb" src={kb.thumbnail} alt="" width={16} height={16} />
                )}
                <span className="settings-menu__mind-name">{kb.name}</span>
              </button>
            ))}
          </div>
          <div className="settings-menu__bottom">
            <button type="button" className="settings-menu__entry" onClick={() => void signOut()}>
              <SignOut size={16} aria-hidden />
              {t('header.sign_out', 'Sign out')}
            </button>
            <span className="settings-menu__version">{version}</span>
          </div>
        </nav>
        <section className="settings-right" data-testid="settings-right">
          <RightColumn section={section} settingsId={settingsId} />
        </section>
      </div>
    </DialogFrame>
  );
}
