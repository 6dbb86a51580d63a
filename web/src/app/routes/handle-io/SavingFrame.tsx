import type { ReactNode } from 'react';
import { GearSix, SignOut } from '@phosphor-icons/react';
import { getMe, logout, t, useUser, type IKnowledgeBase } from '../../../engine';
import { Avatar } from '../../../kit/avatar';
import { Menu, MenuItem, MenuLabel, MenuSeparator } from '../../../kit/menu';
import { logoutIO } from '../../extension/exchange';

/** The user's menu on a saving screen: reading the user again on opening, and signing out. */
function SavingUserMenu() {
  const { user } = useUser();
  const signOut = async () => {
    await logout();
    logoutIO();
    window.close();
  };
  return (
    <Menu
      width={280}
      onOpenChange={(open) => {
        if (open) void getMe();
      }}
      trigger={
        <button type="button" className="saving-screen__user" aria-label={t('header.account_menu', 'Account menu')}>
          <Avatar src={user?.picture} size={32} />
        </button>
      }
    >
      <MenuLabel>
        <span className="saving-screen__who">
          <span>{user?.name}</span>
          <span className="saving-screen__email">{user?.email}</span>
        </span>
      </MenuLabel>
      <MenuSeparator />
      <MenuItem icon={<GearSix size={18} aria-hidden />} onSelect={() => undefined} disabled>
        {t('header.settings', 'Settings')}
      </MenuItem>
      <MenuItem icon={<SignOut size={18} aria-hidden />} onSelect={() => void signOut()}>
        {t('header.sign_out', 'Sign out')}
      </MenuItem>
    </Menu>
  );
}

/**
 * The frame of a saved item: the logo and the user menu above a card headed
 * "Saved to your mind" with the mind it is in, which moves it when another
 * is chosen.
 */
export function SavingFrame({
  minds,
  mindId,
  onMove,
  children,
}: {
  minds: IKnowledgeBase[];
  mindId: string;
  onMove: (kbId: string) => void;
  children: ReactNode;
}) {
  return (
    <div className="saving-screen">
      <header className="saving-screen__header">
        <img src="/favicon.svg" width={32} height={32} alt={t('common.corvexa', 'Corvexa')} />
        <SavingUserMenu />
      </header>
      <section className="saving-screen__card">
        <div className="saving-screen__card-head">
          <h1 className="saving-screen__title">{t('extension.saved_to_your_mind', 'Saved to your mind')}</h1>
          <select
            className="saving-screen__minds"
            aria-label={t('extension.mind', 'Mind')}
            value={mindId}
            onChange={(event) => onMove(event.target.value)}
          >
            {minds.map((mind) => (
              <option key={mind.id} value={mind.id}>
                {mind.name}
              </option>
            ))}
          </select>
        </div>
        {children}
      </section>
    </div>
  );
}
