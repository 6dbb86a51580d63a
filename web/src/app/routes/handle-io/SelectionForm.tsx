import { useState, type FormEvent } from 'react';
import { Plus } from '@phosphor-icons/react';
import { nodeAreas, t, type IArea, type INode } from '../../../engine';
import { Button } from '../../../kit/button';
import { TextField } from '../../../kit/text-field';

/**
 * The saved note's form: its name, description and areas (the mind's areas,
 * the note's own chosen in advance). "Save" hands the values to `onSave`;
 * "Cancel" closes the window. Everything is drawn as text.
 */
export function SelectionForm({
  node,
  areas,
  onSave,
  onCreateArea,
}: {
  node: INode;
  areas: IArea[];
  onSave: (values: Partial<INode> & { id: string }, selected: IArea[]) => Promise<void>;
  onCreateArea: (name: string) => Promise<IArea | null>;
}) {
  const [name, setName] = useState(node.name ?? '');
  const [description, setDescription] = useState(node.description ?? '');
  const [selected, setSelected] = useState<Set<string>>(() => new Set(nodeAreas(areas, node).map((a) => a.id)));
  const [newArea, setNewArea] = useState('');
  const [busy, setBusy] = useState(false);

  const toggle = (id: string) =>
    setSelected((was) => {
      const next = new Set(was);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  const addArea = async () => {
    const area = await onCreateArea(newArea);
    if (!area) return;
    setNewArea('');
    setSelected((was) => new Set(was).add(area.id));
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setBusy(true);
    try {
      await onSave(
        { id: node.id, name, description },
        areas.filter((area) => selected.has(area.id)),
      );
    } finally {
      setBusy(false);
    }
  };

  return (
    <form className="saving-screen__form" onSubmit={(event) => void submit(event)}>
      <label className="saving-screen__label">
        {t('item.name', 'Name')}
        <TextField name="name" value={name} onChange={(event) => setName(event.target.value)} />
      </label>
      <label className="saving-screen__label">
        {t('item.description', 'Description')}
        <textarea
          className="saving-screen__description"
          name="description"
          rows={3}
          value={description}
          onChange={(event) => setDescription(event.target.value)}
        />
      </label>
      <fieldset className="saving-screen__areas">
        <legend>{t('item.areas', 'Areas')}</legend>
        {areas.map((area) => (
          <label key={area.id} className="saving-screen__area">
            <input type="checkbox" checked={selected.has(area.id)} onChange={() => toggle(area.id)} />
            <span>{area.name}</span>
          </label>
        ))}
        <div className="saving-screen__new-area">
          <TextField
            name="new-area"
            placeholder={t('extension.new_area', 'New area')}
            aria-label={t('extension.new_area', 'New area')}
            value={newArea}
            onChange={(event) => setNewArea(event.target.value)}
          />
          <Button
            variant="secondary"
            disabled={!newArea.trim()}
            icon={<Plus size={16} aria-hidden />}
            onClick={() => void addArea()}
          >
            {t('extension.create_area', 'Create area')}
          </Button>
        </div>
      </fieldset>
      <div className="saving-screen__actions">
        <Button variant="secondary" onClick={() => window.close()}>
          {t('common.cancel', 'Cancel')}
        </Button>
        <Button type="submit" variant="primary" loading={busy}>
          {t('common.save', 'Save')}
        </Button>
      </div>
    </form>
  );
}
