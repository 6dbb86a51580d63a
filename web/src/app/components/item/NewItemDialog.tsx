import { useRef, useState, type DragEvent } from 'react';
import { useNavigate, useParams, useSearchParams } from 'react-router';
import { Paperclip } from '@phosphor-icons/react';
import {
  areaOperations,
  enrichLink,
  isWebAddress,
  linkPreviewOf,
  newItemFormStart,
  nodeNameError,
  submitNewItem,
  useAreas,
  useBusy,
  type IArea,
  type IEnrichmentResource,
  type INode,
  type LinkPreview,
  type Color,
  type MessageCallback,
} from '../../../engine';
import { RESOURCE_FILE_TYPES, isResourceFileType } from '../../../engine/resources';
import { Spinner } from '../../../kit/spinner';
import { AreaPicker, AreaTag } from './AreaBar';
import { GrowingField, ThumbnailMenu } from './ItemHeading';
import { Modal } from './Modal';
import { OrganizeYourItemsBeside } from './OnboardingOrganizeYourItems';
import { ItemEditor } from './plugPoints';
import { showReport, showReportLater } from './reports';
import { useQueryFlag } from './hooks';

const report: MessageCallback = (r) => showReport(r);

interface FilePreview {
  type: string;
  preview: string;
  file: File;
}

const readAsDataUrl = (file: File) =>
  new Promise<string>((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result ?? ''));
    reader.onerror = () => resolve('');
    reader.readAsDataURL(file);
  });

const EMPTY_BODY = [{ type: 'paragraph', children: [{ text: '' }] }];

/**
 * The new-item form: name, picture, a body that takes a pasted web address
 * (its page becomes the link preview) or dropped files, the areas, and the
 * save as a file resource, a link resource or a note.
 */
export function NewItemForm({
  startName,
  startAreas,
  navigateAfter,
  onDone,
}: {
  startName: string;
  startAreas: string[];
  navigateAfter: boolean;
  onDone: (node: INode | null) => void;
}) {
  const { slug = '' } = useParams();
  const navigate = useNavigate();
  const areas = useAreas();
  const [name, setName] = useState(startName);
  const [touched, setTouched] = useState(false);
  const [color, setColor] = useState('accent');
  const [icon, setIcon] = useState<string | null>('NoteDefault');
  // The picture is held as a file and shown from a data URL until saving.
  const [picture, setPicture] = useState<{ file: File; preview: string } | null>(null);
  const [contents, setContents] = useState<unknown[]>(EMPTY_BODY);
  const [selectedAreas, setSelectedAreas] = useState<string[]>(startAreas);
  const [areaPanel, setAreaPanel] = useState(false);
  const [link, setLink] = useState<{ preview: LinkPreview; data: IEnrichmentResource | null } | null>(null);
  const [files, setFiles] = useState<FilePreview[]>([]);
  const [dragging, setDragging] = useState(false);
  const [enriching, setEnriching] = useState(false);
  const [saving, setSaving] = useState(false);
  // The share of the file sent so far while a file item is saved, or null.
  const [sent, setSent] = useState<number | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const resourcesBusy = useBusy('resources');
  const loading = saving || enriching || resourcesBusy.state;
  const error = touched ? nodeNameError(name, true) : null;

  const pasteText = (text: string): boolean => {
    if (!isWebAddress(text)) return false;
    setEnriching(true);
    void enrichLink(text, report).then((data) => {
      setEnriching(false);
      const preview = linkPreviewOf(text, data);
      setFiles([]);
      setLink({ preview, data });
      setName(preview.name);
    });
    return true;
  };

  const takeFiles = async (list: FileList | File[]) => {
    const chosen = [...list].filter(isResourceFileType);
    if (chosen.length === 0) {
      showReportLater({ type: 'error', message: 'Unsupported file type' });
      return;
    }
    const previews = await Promise.all(
      chosen.map(async (file) => ({
        type: file.type,
        file,
        preview: file.type.startsWith('video') ? URL.createObjectURL(file) : await readAsDataUrl(file),
      })),
    );
    setLink(null);
    setFiles(previews);
    setName(chosen[0].name);
  };

  const clearPreviews = () => {
    setLink(null);
    setFiles([]);
  };

  const submit = async () => {
    setTouched(true);
    if (loading || nodeNameError(name, true)) return;
    setSaving(true);
    if (files[0]) setSent(0);
    const values = {
      name,
      color,
      icon: icon ?? 'NoteDefault',
      description: '',
      contents,
      thumbnail: link?.preview.thumbnail ?? '',
    };
    const node = await submitNewItem(
      {
        values,
        areas: selectedAreas,
        file: files[0]?.file,
        link: !files[0] && link ? { url: link.preview.url, data: link.data } : undefined,
        picture: picture?.file,
      },
      report,
      files[0] ? (done, total) => setSent(total > 0 ? done / total : 0) : undefined,
    );
    setSaving(false);
    setSent(null);
    if (!node) return;
    onDone(node);
    if (navigateAfter) {
      if (window.location.pathname.includes('/explorer')) {
        showReport({
          type: 'success',
          content: (
            <span>
              <b>{node.name}</b> was created{' '}
              <button
                type="button"
                className="item-link-button"
                onClick={() => navigate(`/${slug}/library/${node.id}`)}
              >
                View item
              </button>
            </span>
          ),
        });
      } else navigate(`/${slug}/library/${node.id}`);
    }
  };

  const byId = new Map(areas.map((a) => [a.id, a]));
  const fakeNode = { id: '', name, description: '', color, icon, thumbnail: picture?.preview } as INode;
  const onDragOver = (e: DragEvent) => {
    e.preventDefault();
    setDragging(true);
  };
  return (
    <div className="item-form" data-testid="new-item-form">
      <div className="item-heading" data-testid="item-heading">
        <ThumbnailMenu
          node={fakeNode}
          editable
          onColor={setColor}
          onIcon={setIcon}
          onPicture={(file) => void readAsDataUrl(file).then((preview) => setPicture({ file, preview }))}
          onRemovePicture={() => setPicture(null)}
        />
        <div className="item-heading__text">
          <GrowingField
            value={name}
            placeholder="Name your item"
            onChange={(v) => {
              setTouched(true);
              setName(v);
            }}
            onEnter={() => void submit()}
            testId="new-item-name"
          />
          {error && <div className="item-heading__error">{error}</div>}
        </div>
      </div>
      <div
        className="item-form__body"
        onDragOver={onDragOver}
        onDragEnter={onDragOver}
        onDragLeave={(e) => {
          if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setDragging(false);
        }}
        onDrop={(e) => {
          e.preventDefault();
          setDragging(false);
          void takeFiles(e.dataTransfer.files);
        }}
      >
        {dragging ? (
          <div className="item-form__drop" data-testid="drop-zone">
            Drop your file here (JPEG, JPG, PNG, MP4, MOV, MP3, etc)
          </div>
        ) : (
          <>
            {link && (
              <div className="item-preview item-preview--large" data-testid="link-preview">
                <div className="item-preview__link item-preview__link--large">
                  {link.preview.thumbnail && (
                    <img className="item-preview__picture" src={link.preview.thumbnail} alt="" />
                  )}
                  <div className="item-preview__line">
                    {link.preview.siteIcon && <img className="item-preview__icon" src={link.preview.siteIcon} alt="" />}
                    <span className="item-preview__name">{link.preview.name}</span>
                  </div>
                  <div className="item-preview__line item-preview__url">{link.preview.url}</div>
                </div>
              </div>
            )}
            {files.map((f) => (
              <div className="item-form__file" key={f.preview} data-testid="file-preview">
                {f.type.startsWith('image') ? <img src={f.preview} alt="" /> : <Paperclip size={16} aria-hidden />}
                <span>{f.file.name}</span>
              </div>
            ))}
            <ItemEditor
              value={contents}
              readOnly={false}
              onChange={setContents}
              quietMs={50}
              form
              placeholder="Write description, copy link or drop a file here"
              onPasteText={pasteText}
              onBackspaceAtStart={clearPreviews}
            />
          </>
        )}
        <button
          type="button"
          className="item-form__file-button"
          aria-label="Add a file"
          onClick={() => fileInput.current?.click()}
        >
          <Paperclip size={14} aria-hidden />
        </button>
        <input
          ref={fileInput}
          type="file"
          hidden
          accept={RESOURCE_FILE_TYPES.join(',')}
          onChange={(e) => {
            if (e.target.files) void takeFiles(e.target.files);
            e.target.value = '';
          }}
          data-testid="new-item-file"
        />
      </div>
      <div className="item-area-bar">
        <div className="item-area-bar__tags">
          {selectedAreas.map((id) => {
            const area = byId.get(id);
            return area ? (
              <AreaTag key={id} area={area} onRemove={() => setSelectedAreas((s) => s.filter((x) => x !== id))} />
            ) : null;
          })}
          <button type="button" className="item-area-bar__toggle" onClick={() => setAreaPanel(!areaPanel)}>
            + Areas
          </button>
        </div>
        {areaPanel && (
          <AreaPicker
            exclude={new Set(selectedAreas)}
            onChoose={(a: IArea) => setSelectedAreas((s) => [...s, a.id])}
            onCreate={(areaName, areaColor) =>
              void areaOperations.createArea({ name: areaName, color: areaColor as Color }).then((made) => {
                if (made) setSelectedAreas((s) => [...s, made.id]);
              })
            }
          />
        )}
      </div>
      {sent !== null && (
        <div
          className="item-progress"
          role="progressbar"
          aria-label="Uploading"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={Math.round(sent * 100)}
          data-testid="upload-progress"
        >
          <div className="item-progress__bar" style={{ width: `${Math.round(sent * 100)}%` }} />
        </div>
      )}
      <div className="item-modal__buttons">
        <button type="button" className="item-button" disabled={loading} onClick={() => onDone(null)}>
          Cancel
        </button>
        <button
          type="button"
          className="item-button item-button--primary"
          disabled={loading}
          onClick={() => void submit()}
          data-testid="new-item-save"
        >
          {saving ? <Spinner size={14} /> : 'Save'}
        </button>
      </div>
    </div>
  );
}

function OpenNewItemDialog({ onClose }: { onClose: () => void }) {
  const [params] = useSearchParams();
  const [start] = useState(() =>
    newItemFormStart({
      basedOnFilter: params.has('based-on-filter'),
      connectArea: params.get('connect-area') ?? undefined,
    }),
  );
  return (
    <Modal
      title="New item"
      onClose={onClose}
      className="item-modal--new"
      testId="new-item-dialog"
      aside={<OrganizeYourItemsBeside />}
    >
      <NewItemForm startName={start.name} startAreas={start.areaIds} navigateAfter onDone={onClose} />
    </Modal>
  );
}

/** The "New item" dialog, open while the query parameter `new` holds `item`. */
export function NewItemDialog() {
  const flag = useQueryFlag('new', 'item');
  if (!flag.isOn) return null;
  return <OpenNewItemDialog onClose={() => flag.close(['connect-area', 'node-id', 'based-on-filter'])} />;
}
