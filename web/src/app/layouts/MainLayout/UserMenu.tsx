import { GearSix, PuzzlePiece, SignOut } from '@phosphor-icons/react';
import { useNavigate, useSearchParams } from 'react-router';
import { getMe, logout, t, useKnowledgeBases, useUser } from '../../../engine';
import { Avatar } from '../../../kit/avatar';
import { Menu, MenuItem, MenuLabel, MenuSeparator } from '../../../kit/menu';
import { EXTENSION_INSTALL_URL } from '../../config';
import { logoutIO } from '../../extension/exchange';
import { SearchParamsType, SettingsSection } from '../../router/queryKeys';
import { openLink } from '../../shell/openLink';

/**
 * The user's avatar in the header, opening the menu of the account: who is
 * signed in, the settings, the browser plugin and signing out. Opening it
 * reads the user again; it is disabled while a mind is being opened.
 */
export function UserMenu() {
  const { user } = useUser();
  const { synchronizing } = useKnowledgeBases();
  const [, setSearchParams] = useSearchParams();
  const navigate = useNavigate();

  const openSettings = () =>
    setSearchParams((params) => {
      params.set(SearchParamsType.Settings, SettingsSection.Account);
      return params;
    });

  const signOut = async () => {
    await logout();
    logoutIO();
    void navigate('/auth');
  };

  return (
    <Menu
      width={280}
      className="user-menu"
      onOpenChange={(open) => {
        if (open) void getMe();
      }}
      trigger={
        <button
          type="button"
          className="user-menu__trigger"
          disabled={synchronizing}
          aria-label={t('header.account_menu', 'Account menu')}
        >
          <Avatar src={user?.picture} size={32} />
        </button>
      }
    >
      <MenuLabel>
        <span className="user-menu__who">
          <Avatar src={user?.picture} size={40} />
          <span className="user-menu__identity">
            <span className="user-menu__name">{user?.name}</span>
            <span className="user-menu__email">{user?.email}</span>
          </span>
        </span>
      </MenuLabel>
      <MenuSeparator />
      <MenuItem icon={<GearSix size={18} aria-hidden />} onSelect={openSettings}>
        {t('header.settings', 'Settings')}
      </MenuItem>
      <MenuItem icon={<PuzzlePiece size={18} aria-hidden />} onSelect={() => openLink(EXTENSION_INSTALL_URL)}>
        {t('header.install_browser_plugin', 'Install browser plugin')}
      </MenuItem>
      <MenuItem icon={<SignOut size={18} aria-hidden />} onSelect={() => void signOut()}>
        {t('header.sign_out', 'Sign out')}
      </MenuItem>
    </Menu>
  );
}
