import { useState } from 'react';
import { Plus, X } from '@phosphor-icons/react';
import { nodeAreas, t, type IArea, type INode } from '../../../engine';
import { TextField } from '../../../kit/text-field';

/** The kept areas whose name holds `search`, case-insensitively, and that the node is not in. */
export function areasMatching(areas: readonly IArea[], node: INode, search: string): IArea[] {
  const wanted = search.trim().toLocaleLowerCase();
  const own = new Set(nodeAreas(areas, node).map((area) => area.id));
  return areas.filter((area) => !own.has(area.id) && area.name.toLocaleLowerCase().includes(wanted));
}

/**
 * The saved picture, large, with its name; a click opens the item in the
 * library of its mind in a new window. Below it the item's area tags: each
 * can be removed, and the search applies a kept area or creates a new one.
 */
export function PictureView({
  node,
  mindId,
  areas,
  onApply,
  onRemove,
  onCreate,
}: {
  node: INode;
  mindId: string;
  areas: IArea[];
  onApply: (area: IArea) => void;
  onRemove: (area: IArea) => void;
  onCreate: (name: string) => void;
}) {
  const [search, setSearch] = useState('');
  const shown = node.resource?.previewUrl || node.thumbnail || node.resource?.url || '';
  const open = () => window.open(`/${encodeURIComponent(mindId)}/library/${encodeURIComponent(node.id)}`, '_blank');
  const offered = search.trim() ? areasMatching(areas, node, search) : [];
  return (
    <div className="saving-screen__picture">
      <button type="button" className="saving-screen__picture-open" onClick={open}>
        {shown && <img src={shown} alt={node.name} className="saving-screen__image" />}
        <span className="saving-screen__picture-name">{node.name}</span>
      </button>
      <div className="saving-screen__tags" aria-label={t('item.areas', 'Areas')}>
        {nodeAreas(areas, node).map((area) => (
          <span key={area.id} className="saving-screen__tag" data-area-id={area.id}>
            {area.name}
            <button
              type="button"
              aria-label={t('extension.remove_area', 'Remove {{name}}', { name: area.name })}
              onClick={() => onRemove(area)}
            >
              <X size={12} aria-hidden />
            </button>
          </span>
        ))}
      </div>
      <TextField
        name="area-search"
        placeholder={t('extension.search_areas', 'Search or create an area')}
        aria-label={t('extension.search_areas', 'Search or create an area')}
        value={search}
        onChange={(event) => setSearch(event.target.value)}
      />
      {search.trim() && (
        <ul className="saving-screen__offers">
          {offered.map((area) => (
            <li key={area.id}>
              <button
                type="button"
                onClick={() => {
                  setSearch('');
                  onApply(area);
                }}
              >
                {area.name}
              </button>
            </li>
          ))}
          <li>
            <button
              type="button"
              onClick={() => {
                const name = search;
                setSearch('');
                onCreate(name);
              }}
            >
              <Plus size={12} aria-hidden />{' '}
              {t('extension.create_named_area', 'Create "{{name}}"', { name: search.trim() })}
            </button>
          </li>
        </ul>
      )}
    </div>
  );
}
