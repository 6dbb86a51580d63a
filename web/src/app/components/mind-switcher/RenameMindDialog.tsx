import { useState } from 'react';
import {
  renameKB,
  t,
  useBusy,
  useCanRenameKB,
  useKB,
  useKnowledgeBases,
  useUser,
  type IKnowledgeBase,
} from '../../../engine';
import { Button } from '../../../kit/button';
import { TextField } from '../../../kit/text-field';
import { showReport } from '../../../kit/toast';
import { SearchParamsType, useClearQueryKeys } from '../../router/queryKeys';
import { useSearchParams } from 'react-router';
import { DialogFrame } from '../settings/DialogFrame';
import { PictureControl } from '../settings/PictureControl';

function RenameForm({ kb, onClose }: { kb: IKnowledgeBase; onClose: () => void }) {
  const { user } = useUser();
  const { staticImages } = useKnowledgeBases();
  const canEdit = useCanRenameKB(kb.id, user?.id);
  const busy = useBusy('knowledgeBases');
  const [name, setName] = useState(kb.name ?? '');
  // A mind without a picture gets the first stock picture when saved.
  const [thumbnail, setThumbnail] = useState<string | null>(kb.thumbnail || null);
  const [file, setFile] = useState<File | null>(null);
  const [nameError, setNameError] = useState<string | null>(null);
  const picture = thumbnail ?? staticImages[0] ?? '';

  const save = async () => {
    const answer = await renameKB({ id: kb.id, name, thumbnail: picture, file }, showReport);
    setNameError(answer.errors.name ? t('common.name_is_required', answer.errors.name) : null);
    if (answer.mind) onClose();
  };

  return (
    <div className="rename-mind">
      <PictureControl
        picture={picture}
        file={file}
        disabled={!canEdit}
        onPickFile={setFile}
        onPickStock={(address) => {
          setFile(null);
          setThumbnail(address);
        }}
        onDelete={() => (file ? setFile(null) : setThumbnail(''))}
      />
      <TextField
        placeholder={t('common.name_your_mind', 'Name your mind')}
        aria-label={t('common.name_your_mind', 'Name your mind')}
        value={name}
        error={nameError}
        onChange={(event) => {
          setName(event.target.value);
          if (event.target.value.trim()) setNameError(null);
        }}
      />
      <div className="settings-actions">
        <Button variant="secondary" onClick={onClose}>
          {t('common.cancel', 'Cancel')}
        </Button>
        <Button loading={busy.state} disabled={busy.state} onClick={() => void save()}>
          {t('common.save', 'Save')}
        </Button>
      </div>
    </div>
  );
}

/** The rename dialog, open while the query key `edit-kb` names a mind of the list. */
export function RenameMindDialog() {
  const [params] = useSearchParams();
  const id = params.get(SearchParamsType.EditKb);
  const kb = useKB(id);
  const clear = useClearQueryKeys();
  const close = () => clear([SearchParamsType.EditKb]);
  return (
    <DialogFrame
      open={Boolean(kb)}
      onClose={close}
      title={t('common.rename_mind', 'Rename Mind')}
      className="settings-dialog--rename"
      testId="rename-mind-dialog"
    >
      {kb && <RenameForm key={kb.id} kb={kb} onClose={close} />}
    </DialogFrame>
  );
}
