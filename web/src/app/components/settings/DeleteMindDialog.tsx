import { useNavigate, useParams } from 'react-router';
import { deleteKBAndRoute, t, useBusy } from '../../../engine';
import { Button } from '../../../kit/button';
import { showReport } from '../../../kit/toast';
import { SettingsSection } from '../../router/queryKeys';
import { DialogFrame } from './DialogFrame';
import { useSettingsQuery } from './useSettingsQuery';

/**
 * The confirmation before a mind is deleted (section `delete-mind` with the
 * mind's `settings-id`). After the deletion the settings close and the
 * client goes where the engine says: the set-up when no mind is left, the
 * first mind's explorer when the open one went.
 */
export function DeleteMindDialog() {
  const { section, settingsId, setSection, close } = useSettingsQuery();
  const { slug } = useParams();
  const navigate = useNavigate();
  const busy = useBusy('knowledgeBases');
  const open = section === SettingsSection.DeleteMind;
  const back = () => setSection(SettingsSection.Mind, settingsId);

  const remove = async () => {
    const { route } = await deleteKBAndRoute(settingsId, slug, showReport);
    if (route) void navigate(route);
    else close();
  };

  return (
    <DialogFrame
      open={open}
      onClose={back}
      title={t('account.delete_mind', 'Delete mind') + '?'}
      className="settings-dialog--confirm"
      testId="delete-mind-dialog"
    >
      <p className="settings-text">
        {t(
          'account.delete_mind_desc',
          'You will loose your Minds and all the information inside. This cannot be undone.',
        )}
      </p>
      <div className="settings-actions">
        <Button variant="secondary" onClick={back}>
          {t('common.cancel', 'Cancel')}
        </Button>
        <Button
          className="settings-danger"
          loading={busy.state}
          disabled={busy.state || !settingsId}
          onClick={() => void remove()}
        >
          {t('common.delete', 'Delete')}
        </Button>
      </div>
    </DialogFrame>
  );
}
