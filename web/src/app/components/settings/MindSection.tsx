import { useEffect, useState } from 'react';
import { Copy } from '@phosphor-icons/react';
import {
  getShareAddress,
  scheduleKBNameSave,
  scheduleKBPublicSave,
  t,
  updateKB,
  useBusy,
  useSelector,
  useUser,
  type IKnowledgeBase,
} from '../../../engine';
import { Button } from '../../../kit/button';
import { TextField } from '../../../kit/text-field';
import { showReport } from '../../../kit/toast';
import { SettingsSection } from '../../router/queryKeys';
import { isShell } from '../../shell/bridge';
import { PictureControl } from './PictureControl';
import { SharesSection } from './SharesSection';
import { useSettingsQuery } from './useSettingsQuery';

type Role = 'owner' | 'editor' | 'viewer' | 'none';

function ShareAddress({ id }: { id: string }) {
  const [address, setAddress] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    void getShareAddress(id, isShell()).then((value) => live && setAddress(value));
    return () => {
      live = false;
    };
  }, [id]);
  if (!address) return null;
  const copy = async () => {
    await navigator.clipboard.writeText(address);
    showReport({ type: 'success', message: t('common.copied_to_clipboard', 'Copied to clipboard') });
  };
  return (
    <div className="mind-section__share">
      <span className="mind-section__share-address" data-testid="share-address">
        {address}
      </span>
      <button
        type="button"
        className="mind-section__copy"
        aria-label={t('common.copy', 'Copy')}
        onClick={() => void copy()}
      >
        <Copy size={16} aria-hidden />
      </button>
    </div>
  );
}

/**
 * The settings of one mind (`settings-id`): picture, name (saved 1000 ms
 * after typing stops), and for its owner the public switch with the share
 * address, the people it is shared with, and deletion. Remounted for each
 * mind, so every field starts from the stored record.
 */
export function MindSection({ kb }: { kb: IKnowledgeBase }) {
  const { setSection } = useSettingsQuery();
  const { user } = useUser();
  const role = useSelector<Role>('getKBRole', { kbId: kb.id, userId: user?.id ?? '' });
  const minds = useBusy('knowledgeBases');
  const sharing = useBusy('collaboration');
  const busy = minds.state || sharing.state;
  const canEdit = role === 'owner' || role === 'editor';
  const [name, setName] = useState(kb.name ?? '');
  // The switch shows a new position at once; once its save ends (saved or
  // failed) it follows the stored value again, which a failure left as it was.
  const [pendingPublic, setPendingPublic] = useState<boolean | null>(null);
  const isPublic = pendingPublic ?? Boolean(kb.public);

  const changeName = (text: string) => {
    setName(text);
    void scheduleKBNameSave(kb.id, text, showReport);
  };
  const togglePublic = async () => {
    const next = !isPublic;
    setPendingPublic(next);
    const saved = await scheduleKBPublicSave(kb.id, next, showReport);
    if (saved.status !== 'superseded') setPendingPublic(null);
  };

  return (
    <div className="mind-section" data-testid="mind-section">
      <h2 className="settings-heading">{t('common.mind_settings', 'Mind Settings')}</h2>
      <p className="settings-text">
        {t(
          'common.mind_settings_description',
          'Mind is your all-in-one space for organizing notes, media files, and exploring their connections.',
        )}
      </p>
      <PictureControl
        picture={kb.thumbnail ?? ''}
        disabled={!canEdit || busy}
        onPickStock={(thumbnail) => void updateKB({ id: kb.id, thumbnail }, showReport)}
        onDelete={() => void updateKB({ id: kb.id, thumbnail: '' }, showReport)}
        onPickFile={(file) => void updateKB({ id: kb.id, file }, showReport)}
      />
      <TextField
        className="mind-section__name"
        placeholder={t('common.name_your_mind', 'Name your mind')}
        aria-label={t('common.name_your_mind', 'Name your mind')}
        value={name}
        disabled={!canEdit}
        error={name.trim() === '' ? t('common.name_is_required', 'Name is required') : null}
        onChange={(event) => changeName(event.target.value)}
      />
      {role === 'owner' && (
        <>
          <div className="mind-section__public">
            <div>
              <div className="settings-label">{t('common.make_this_mind_public', 'Make this mind public')}</div>
              <div className="settings-text">
                {t(
                  'common.other_corvexa_users_can_see_your_mind',
                  "Other Corvexa users can see your Mind's content, but cannot edit it.",
                )}
              </div>
            </div>
            <button
              type="button"
              role="switch"
              aria-checked={isPublic}
              aria-label={t('common.make_this_mind_public', 'Make this mind public')}
              className="settings-switch"
              onClick={() => void togglePublic()}
            >
              <span className="settings-switch__thumb" />
            </button>
          </div>
          {kb.public && <ShareAddress id={kb.id} />}
          <SharesSection kbId={kb.id} busy={busy} />
          <div className="mind-section__delete">
            <div>
              <div className="settings-label">{t('common.delete_mind', 'Delete Mind')}</div>
              <div className="settings-text">
                {t('common.you_will_lose_your_minds', 'You will lose your Mind. This cannot be undone')}
              </div>
            </div>
            <Button
              variant="secondary"
              className="settings-danger-outline"
              disabled={busy}
              onClick={() => setSection(SettingsSection.DeleteMind, kb.id)}
            >
              {t('account.delete_mind', 'Delete mind')}
            </Button>
          </div>
        </>
      )}
    </div>
  );
}
