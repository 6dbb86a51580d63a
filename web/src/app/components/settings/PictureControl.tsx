import { useEffect, useMemo, useRef, useState, type DragEvent } from 'react';
import * as Tabs from '@radix-ui/react-tabs';
import { ImageSquare, Trash } from '@phosphor-icons/react';
import { checkPictureFile, getKBStaticImages, t, useKnowledgeBases } from '../../../engine';
import { showReport } from '../../../kit/toast';

export interface PictureControlProps {
  /** The chosen address (a stock picture or the stored one); "" for none. */
  picture: string;
  /** A file picked here and not yet saved. */
  file?: File | null;
  disabled?: boolean;
  onPickFile: (file: File) => void;
  onPickStock: (address: string) => void;
  onDelete: () => void;
}

/**
 * A mind's picture: the preview (the picked file, else the chosen address),
 * a delete button, and two tabs, "Image" with a drop zone for one JPEG or
 * PNG file and "Thumbnails" with the stock pictures.
 */
export function PictureControl({ picture, file, disabled, onPickFile, onPickStock, onDelete }: PictureControlProps) {
  const { staticImages } = useKnowledgeBases();
  const input = useRef<HTMLInputElement>(null);
  const [dragging, setDragging] = useState(false);
  const fileUrl = useMemo(() => (file ? URL.createObjectURL(file) : null), [file]);
  useEffect(() => () => (fileUrl ? URL.revokeObjectURL(fileUrl) : undefined), [fileUrl]);
  useEffect(() => {
    if (staticImages.length === 0) void getKBStaticImages();
  }, [staticImages.length]);

  const take = async (chosen: File | undefined) => {
    if (!chosen || disabled) return;
    const refusal = await checkPictureFile(chosen);
    if (refusal) return showReport({ type: 'error', message: refusal });
    onPickFile(chosen);
  };
  const drop = (event: DragEvent) => {
    event.preventDefault();
    setDragging(false);
    void take(event.dataTransfer.files?.[0]);
  };
  const shown = fileUrl ?? picture;

  return (
    <div className="picture-control" data-testid="picture-control">
      <div className="picture-control__preview">
        {shown ? <img src={shown} alt="" /> : <ImageSquare size={28} aria-hidden />}
        {!disabled && (shown || file) && (
          <button
            type="button"
            className="picture-control__delete"
            aria-label={t('common.delete_picture', 'Delete picture')}
            onClick={onDelete}
          >
            <Trash size={14} aria-hidden />
          </button>
        )}
      </div>
      <Tabs.Root className="picture-control__tabs" defaultValue="image">
        <Tabs.List className="picture-control__tab-list">
          <Tabs.Trigger className="picture-control__tab" value="image" disabled={disabled}>
            {t('common.image', 'Image')}
          </Tabs.Trigger>
          <Tabs.Trigger className="picture-control__tab" value="thumbnails" disabled={disabled}>
            {t('common.thumbnails', 'Thumbnails')}
          </Tabs.Trigger>
        </Tabs.List>
        <Tabs.Content value="image">
          <button
            type="button"
            className={dragging ? 'picture-control__drop picture-control__drop--over' : 'picture-control__drop'}
            disabled={disabled}
            onClick={() => input.current?.click()}
            onDragOver={(event) => {
              event.preventDefault();
              setDragging(true);
            }}
            onDragLeave={() => setDragging(false)}
            onDrop={drop}
          >
            {t('common.drop_your_file_here', 'Drop your file here (JPEG, JPG, PNG)')}
          </button>
          <input
            ref={input}
            type="file"
            accept="image/jpeg,image/png"
            hidden
            data-testid="picture-file-input"
            onChange={(event) => {
              void take(event.target.files?.[0]);
              event.target.value = '';
            }}
          />
        </Tabs.Content>
        <Tabs.Content value="thumbnails" className="picture-control__stock">
          {staticImages.map((address) => (
            <button
              type="button"
              key={address}
              className="picture-control__stock-item"
              aria-pressed={address === picture && !file}
              disabled={disabled}
              onClick={() => onPickStock(address)}
            >
              <img src={address} alt="" />
            </button>
          ))}
        </Tabs.Content>
      </Tabs.Root>
    </div>
  );
}
