import { useEffect, useMemo, useRef, useState } from 'react';
import { Trash, UploadSimple } from '@phosphor-icons/react';
import { checkPictureFile, isSocmedLogin, saveAccount, t, useBusy, useUser, type IUser } from '../../../engine';
import { Avatar } from '../../../kit/avatar';
import { Button } from '../../../kit/button';
import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import { TextField } from '../../../kit/text-field';
import { showReport } from '../../../kit/toast';
import { SettingsSection } from '../../router/queryKeys';
import { useSettingsQuery } from './useSettingsQuery';

/** A chosen file's preview address, released when the file changes. */
function useFilePreview(file: File | null): string | null {
  const url = useMemo(() => (file ? URL.createObjectURL(file) : null), [file]);
  useEffect(() => () => (url ? URL.revokeObjectURL(url) : undefined), [url]);
  return url;
}

function AccountForm({ user }: { user: IUser }) {
  const { setSection, close } = useSettingsQuery();
  const busy = useBusy('user');
  const [social, setSocial] = useState<'google' | 'apple' | null>(null);
  const [name, setName] = useState(user.name ?? '');
  const [picture, setPicture] = useState<string | null>(user.picture ?? null);
  const [file, setFile] = useState<File | null>(null);
  const [nameError, setNameError] = useState<string | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const preview = useFilePreview(file);

  useEffect(() => {
    let live = true;
    void isSocmedLogin(user).then((provider) => live && setSocial(provider));
    return () => {
      live = false;
    };
  }, [user]);

  const choose = async (chosen: File | undefined) => {
    if (!chosen) return;
    const refusal = await checkPictureFile(chosen);
    if (refusal) return showReport({ type: 'error', message: refusal });
    setFile(chosen);
  };

  const save = async () => {
    const answer = await saveAccount({ name, picture: picture || null, file }, showReport);
    setNameError(answer.errors.name ? t('common.name_is_required', answer.errors.name) : null);
    if (answer.user) setFile(null);
  };

  const shown = preview ?? picture;
  const avatar = (
    <span className="account-section__picture">
      <Avatar src={shown} size={40} />
    </span>
  );

  return (
    <div className="account-section" data-testid="account-section">
      <h2 className="settings-heading">{t('account.account_settings', 'Account Settings')}</h2>
      <p className="settings-text">{t('account.your_personal_information', 'Your personal information')}</p>
      <div className="account-section__row">
        {social ? (
          avatar
        ) : (
          // The menu stays inside the dialog (no portal), where the dialog
          // lets the pointer and the focus reach it.
          <DropdownMenu.Root modal={false}>
            <DropdownMenu.Trigger asChild>
              <button
                type="button"
                className="account-section__picture-button"
                aria-label={t('account.picture', 'Picture')}
              >
                {avatar}
              </button>
            </DropdownMenu.Trigger>
            <DropdownMenu.Content className="kit-menu" align="start" sideOffset={8} style={{ width: 200 }}>
              <DropdownMenu.Item className="kit-menu__item" onSelect={() => input.current?.click()}>
                <UploadSimple size={16} aria-hidden />
                <span>{t('account.upload_image', 'Upload image')}</span>
              </DropdownMenu.Item>
              <DropdownMenu.Item
                className="kit-menu__item"
                onSelect={() => {
                  setFile(null);
                  setPicture(null);
                }}
              >
                <Trash size={16} aria-hidden />
                <span>{t('account.remove_picture', 'Remove picture')}</span>
              </DropdownMenu.Item>
            </DropdownMenu.Content>
          </DropdownMenu.Root>
        )}
        <input
          ref={input}
          type="file"
          accept="image/jpeg,image/png"
          hidden
          data-testid="account-picture-input"
          onChange={(event) => {
            void choose(event.target.files?.[0]);
            event.target.value = '';
          }}
        />
        <TextField
          className="account-section__name"
          aria-label={t('account.name', 'Name')}
          value={name}
          disabled={social !== null}
          error={nameError}
          onChange={(event) => {
            setName(event.target.value);
            if (event.target.value.trim()) setNameError(null);
          }}
        />
      </div>
      <div className="account-section__field">
        <div className="settings-label">{t('common.email', 'Email')}</div>
        <div className="settings-text">{user.email}</div>
        {social && <div className="settings-note">{t(`account.managed_by_${social}`, `Managed by ${social}`)}</div>}
      </div>
      {!social && (
        <div className="account-section__field account-section__password">
          <div>
            <div className="settings-label">{t('account.password', 'Password')}</div>
            <div className="settings-text">
              {t('account.set_a_password', 'Set a password to sign in to your account')}
            </div>
          </div>
          <Button variant="secondary" onClick={() => setSection(SettingsSection.ChangePassword)}>
            {t('account.change_password', 'Change password')}
          </Button>
        </div>
      )}
      {!social && (
        <div className="settings-actions">
          <Button variant="secondary" onClick={close}>
            {t('common.cancel', 'Cancel')}
          </Button>
          <Button loading={busy.state} disabled={busy.state} onClick={() => void save()}>
            {t('common.save', 'Save')}
          </Button>
        </div>
      )}
    </div>
  );
}

/** The account section of the settings dialog: picture, name, e-mail and password. */
export function AccountSection() {
  const { user } = useUser();
  if (!user) return null;
  return <AccountForm key={user.id} user={user} />;
}
