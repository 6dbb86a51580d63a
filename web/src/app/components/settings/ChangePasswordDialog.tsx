import { useState, type FormEvent } from 'react';
import { submitPasswordChange, t, useBusy } from '../../../engine';
import { Button } from '../../../kit/button';
import { TextField } from '../../../kit/text-field';
import { showReport } from '../../../kit/toast';
import { SettingsSection } from '../../router/queryKeys';
import { DialogFrame } from './DialogFrame';
import { useSettingsQuery } from './useSettingsQuery';

const MESSAGE_IDS: Record<string, string> = {
  'Password is required': 'account.password_is_required',
  'New password is required': 'account.new_password_is_required',
  'Password does not match': 'account.password_does_not_match',
};
const message = (text: string | undefined) => (text ? t(MESSAGE_IDS[text] ?? text, text) : null);

function PasswordForm() {
  const { setSection } = useSettingsQuery();
  const busy = useBusy('user');
  const [form, setForm] = useState({ password: '', newPassword: '', confirmNewPassword: '' });
  const [errors, setErrors] = useState<Record<string, string>>({});
  const back = () => setSection(SettingsSection.Account);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const answer = await submitPasswordChange(form, showReport);
    setErrors(answer.errors);
    if (answer.changed) back();
  };
  const field = (name: keyof typeof form, placeholder: string) => (
    <TextField
      type="password"
      autoComplete={name === 'password' ? 'current-password' : 'new-password'}
      placeholder={placeholder}
      aria-label={placeholder}
      value={form[name]}
      error={message(errors[name])}
      onChange={(event) => setForm({ ...form, [name]: event.target.value })}
    />
  );

  return (
    <form className="password-form" onSubmit={(event) => void submit(event)} noValidate>
      {field('password', t('account.password', 'Password'))}
      {field('newPassword', t('account.new_password', 'New Password'))}
      {field('confirmNewPassword', t('account.confirm_new_password', 'Confirm New Password'))}
      <div className="settings-actions">
        <Button variant="secondary" onClick={back}>
          {t('common.cancel', 'Cancel')}
        </Button>
        <Button type="submit" loading={busy.state} disabled={busy.state}>
          {t('common.save', 'Save')}
        </Button>
      </div>
    </form>
  );
}

/** The change-password dialog (section `change-password`); it returns to the account section. */
export function ChangePasswordDialog() {
  const { section, setSection } = useSettingsQuery();
  const open = section === SettingsSection.ChangePassword;
  return (
    <DialogFrame
      open={open}
      onClose={() => setSection(SettingsSection.Account)}
      title={t('account.change_password_title', 'Change Password')}
      className="settings-dialog--password"
      testId="change-password-dialog"
    >
      {open && <PasswordForm />}
    </DialogFrame>
  );
}
