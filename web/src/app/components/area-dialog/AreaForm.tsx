import type { ReactNode } from 'react';
import { t, type AreaFormErrors, type AreaFormValues, type IArea } from '../../../engine';
import { IconColorPicker } from '../pickers';
import { ItemPicker } from './ItemPicker';

export const EMPTY_AREA_FORM: AreaFormValues = { name: '', description: '', icon: null, color: null };

export interface AreaFormProps {
  values: AreaFormValues;
  onChange: (values: AreaFormValues) => void;
  errors: AreaFormErrors;
  selected: string[];
  onSelectedChange: (ids: string[]) => void;
  connectedArea?: IArea | null;
  editable: boolean;
  onCreateItem: (name: string) => void;
  /** Drawn under the fields (the "Create more areas" switch). */
  extra?: ReactNode;
}

/** The fields of a new area: icon and colour, name, description and the items to connect. */
export function AreaForm({
  values,
  onChange,
  errors,
  selected,
  onSelectedChange,
  connectedArea,
  editable,
  onCreateItem,
  extra,
}: AreaFormProps) {
  return (
    <div className="area-form">
      <div className="area-form__top">
        <IconColorPicker
          value={{ icon: values.icon, color: values.color }}
          editable={editable}
          onColorChange={(color) => onChange({ ...values, color })}
          onIconChange={(icon) => onChange({ ...values, icon })}
        />
        <div className="area-form__name">
          <input
            className="area-form__name-input"
            aria-label={t('area_dialog.name', 'Name')}
            aria-invalid={errors.name ? true : undefined}
            placeholder={t('area_dialog.name_placeholder', 'Name your area')}
            value={values.name}
            readOnly={!editable}
            autoFocus
            onChange={(e) => onChange({ ...values, name: e.target.value })}
          />
          {errors.name && (
            <div className="area-form__error" role="alert">
              {errors.name}
            </div>
          )}
        </div>
      </div>
      <textarea
        className="area-form__description"
        aria-label={t('area_dialog.description', 'Description')}
        aria-invalid={errors.description ? true : undefined}
        placeholder={t('area_dialog.description_placeholder', 'What is your area about?')}
        rows={4}
        value={values.description}
        readOnly={!editable}
        onChange={(e) => onChange({ ...values, description: e.target.value })}
      />
      {errors.description && (
        <div className="area-form__error" role="alert">
          {errors.description}
        </div>
      )}
      <ItemPicker
        selected={selected}
        onChange={onSelectedChange}
        connectedArea={connectedArea}
        invalid={!!errors.items}
        editable={editable}
        onCreateItem={onCreateItem}
      />
      {errors.items && (
        <div className="area-form__error" role="alert">
          {errors.items}
        </div>
      )}
      {extra}
    </div>
  );
}
