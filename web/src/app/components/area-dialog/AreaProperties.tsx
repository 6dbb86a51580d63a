import { useState } from 'react';
import { CalendarBlank, PenNib } from '@phosphor-icons/react';
import { t, type Color, type IArea, type IconType } from '../../../engine';
import { IconColorPicker } from '../pickers';

/** A stored time as dd.MM.yyyy HH:mm:ss in local time. */
export function formatStamp(value: string | undefined): string {
  if (!value) return '';
  const d = new Date(value);
  if (Number.isNaN(d.getTime())) return '';
  const two = (n: number) => String(n).padStart(2, '0');
  return `${two(d.getDate())}.${two(d.getMonth() + 1)}.${d.getFullYear()} ${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

export interface AreaPropertiesProps {
  area: IArea;
  editable: boolean;
  busy?: boolean;
  /** Each change while typing; the owner saves after a pause. */
  onNameChange: (name: string) => void;
  onDescriptionChange: (description: string) => void;
  onColorChange: (color: Color) => void;
  onIconChange: (icon: IconType | null) => void;
}

/**
 * An area's properties: when it was changed and made, its icon and colour,
 * its name and its description. The fields take the stored values again when
 * another area is shown.
 */
export function AreaProperties({
  area,
  editable,
  busy,
  onNameChange,
  onDescriptionChange,
  onColorChange,
  onIconChange,
}: AreaPropertiesProps) {
  const [name, setName] = useState(area.name);
  const [description, setDescription] = useState(area.description ?? '');
  const [shownId, setShownId] = useState(area.id);
  if (shownId !== area.id) {
    setShownId(area.id);
    setName(area.name);
    setDescription(area.description ?? '');
  }
  return (
    <div className="area-properties">
      <dl className="area-properties__times">
        <div>
          <dt>
            <PenNib size={16} />
            {t('area.last_modified', 'Last modified')}
          </dt>
          <dd>{formatStamp(area.updatedAt)}</dd>
        </div>
        <div>
          <dt>
            <CalendarBlank size={16} />
            {t('area.created', 'Created')}
          </dt>
          <dd>{formatStamp(area.createdAt)}</dd>
        </div>
      </dl>
      <div className="area-properties__head">
        <IconColorPicker
          value={{ icon: area.icon ?? null, color: area.color ?? null }}
          editable={editable}
          busy={busy}
          onColorChange={onColorChange}
          onIconChange={onIconChange}
        />
        <textarea
          className="area-properties__name"
          aria-label={t('area_dialog.name', 'Name')}
          value={name}
          maxLength={50}
          rows={1}
          readOnly={!editable}
          ref={(el) => {
            if (el) {
              el.style.height = 'auto';
              el.style.height = `${el.scrollHeight}px`;
            }
          }}
          onChange={(e) => {
            setName(e.target.value);
            onNameChange(e.target.value);
          }}
        />
      </div>
      {editable ? (
        <textarea
          className="area-properties__description"
          aria-label={t('area_dialog.description', 'Description')}
          placeholder={t('area.description', 'Description')}
          value={description}
          maxLength={255}
          rows={8}
          onChange={(e) => {
            setDescription(e.target.value);
            onDescriptionChange(e.target.value);
          }}
        />
      ) : (
        <p className="area-properties__description-text">{description}</p>
      )}
    </div>
  );
}
