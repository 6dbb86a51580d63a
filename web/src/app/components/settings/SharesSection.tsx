import { useEffect, useState, type FormEvent } from 'react';
import {
  collabInvite,
  collabRemove,
  collabUpdate,
  EDIT_PERMISSIONS,
  getCollabList,
  t,
  VIEW_ONLY_PERMISSIONS,
  type ICollaboration,
} from '../../../engine';
import { Button } from '../../../kit/button';
import { TextField } from '../../../kit/text-field';

type Access = 'view' | 'edit';

const presetOf = (access: Access) => (access === 'edit' ? EDIT_PERMISSIONS : VIEW_ONLY_PERMISSIONS);

/** `createdAt` as day.month.year (dd.MM.yyyy) in local time. */
function shortDate(iso: string | undefined): string {
  if (!iso) return '';
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return '';
  const two = (n: number) => String(n).padStart(2, '0');
  return `${two(date.getDate())}.${two(date.getMonth() + 1)}.${date.getFullYear()}`;
}

function AccessChoice({
  value,
  onChange,
  label,
  disabled,
}: {
  value: Access;
  onChange: (a: Access) => void;
  label: string;
  disabled?: boolean;
}) {
  return (
    <select
      className="settings-select"
      aria-label={label}
      value={value}
      disabled={disabled}
      onChange={(event) => onChange(event.target.value as Access)}
    >
      <option value="view">{t('common.can_view', 'Can view')}</option>
      <option value="edit">{t('common.can_edit', 'Can edit')}</option>
    </select>
  );
}

/**
 * "Users and permissions": the invitation form and the table of the mind's
 * shares, read again whenever another mind is shown. The list is the
 * screen's own; a failed request leaves it as it was.
 */
export function SharesSection({ kbId, busy }: { kbId: string; busy: boolean }) {
  const [shares, setShares] = useState<ICollaboration[]>([]);
  const [email, setEmail] = useState('');
  const [access, setAccess] = useState<Access>('view');

  useEffect(() => {
    let live = true;
    void getCollabList(kbId).then((list) => live && setShares(list ?? []));
    return () => {
      live = false;
    };
  }, [kbId]);

  const invite = async (event: FormEvent) => {
    event.preventDefault();
    const created = await collabInvite(kbId, { email: email.trim(), permissions: presetOf(access) });
    if (!created) return;
    const list = await getCollabList(kbId);
    if (list) setShares(list);
    setEmail('');
    setAccess('view');
  };
  const change = async (share: ICollaboration, next: Access) => {
    const changed = await collabUpdate(kbId, share.id, presetOf(next));
    if (changed) setShares((rows) => rows.map((row) => (row.id === share.id ? { ...row, ...changed } : row)));
  };
  const remove = async (share: ICollaboration) => {
    const removed = await collabRemove(kbId, share.id);
    if (removed) setShares((rows) => rows.filter((row) => row.id !== share.id));
  };

  return (
    <div className="shares-section">
      <div className="settings-label">{t('common.users_and_permissions', 'Users and permissions')}</div>
      <div className="settings-text">{t('common.invite_users_to_collaborate', 'Invite users to collaborate')}</div>
      <form className="shares-section__invite" onSubmit={(event) => void invite(event)}>
        <TextField
          type="email"
          className="shares-section__email"
          placeholder={t('common.email', 'Email')}
          aria-label={t('common.email', 'Email')}
          value={email}
          onChange={(event) => setEmail(event.target.value)}
        />
        <AccessChoice value={access} onChange={setAccess} label={t('common.access', 'Access')} />
        <Button type="submit" disabled={busy || email.trim() === ''}>
          {t('common.invite', 'Invite')}
        </Button>
      </form>
      <table className="shares-table" data-testid="shares-table">
        <thead>
          <tr>
            <th>{t('common.email', 'Email')}</th>
            <th>{t('common.created_at', 'Created at')}</th>
            <th>{t('common.access', 'Access')}</th>
            <th aria-label={t('common.remove', 'Remove')} />
          </tr>
        </thead>
        <tbody>
          {shares.map((share) => (
            <tr key={share.id}>
              <td className="shares-table__email">{share.invitationEmail}</td>
              <td>{shortDate(share.createdAt)}</td>
              <td>
                <AccessChoice
                  value={share.permissions?.modify ? 'edit' : 'view'}
                  onChange={(next) => void change(share, next)}
                  label={`${t('common.access', 'Access')} ${share.invitationEmail}`}
                  disabled={busy}
                />
              </td>
              <td>
                <Button variant="link" disabled={busy} onClick={() => void remove(share)}>
                  {t('common.remove', 'Remove')}
                </Button>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
