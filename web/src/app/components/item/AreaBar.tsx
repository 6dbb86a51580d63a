import { useState } from 'react';
import { useNavigate } from 'react-router';
import { CaretDown, CaretUp, Plus, X } from '@phosphor-icons/react';
import {
  areaOperations,
  colors,
  colorShade,
  membershipOperations,
  useAppliedAreas,
  useAreas,
  type IArea,
  type INode,
  type Color,
  type MessageCallback,
} from '../../../engine';
import { showReport } from '../../../kit/toast';

const report: MessageCallback = (r) => showReport(r);

interface Mapping {
  areaId: string;
  suggestion?: boolean;
  applied?: boolean;
  rejected?: boolean;
}

const isPending = (m: Mapping) => !!m.suggestion && !m.applied && !m.rejected;

/** An area's tag in its colour; a pending suggestion dashed. */
function AreaTag({
  area,
  pending,
  onClick,
  onRemove,
}: {
  area: IArea;
  pending?: boolean;
  onClick?: () => void;
  onRemove?: () => void;
}) {
  return (
    <span
      className={`item-area${pending ? ' item-area--pending' : ''}`}
      style={{ background: colorShade(area.color, 'light'), color: colorShade(area.color, 'dark') }}
      data-testid="item-area"
    >
      <button type="button" className="item-area__name" onClick={onClick}>
        {area.name}
      </button>
      {onRemove && (
        <button type="button" className="item-area__remove" aria-label="Remove" onClick={onRemove}>
          <X size={10} aria-hidden />
        </button>
      )}
    </span>
  );
}

/** The editing panel: search the applied areas, choose one, or create one of the typed name. */
export function AreaPicker({
  exclude,
  onChoose,
  onCreate,
}: {
  exclude: Set<string>;
  onChoose: (area: IArea) => void;
  onCreate: (name: string, color: string) => void;
}) {
  const applied = useAppliedAreas();
  const [search, setSearch] = useState('');
  const [color] = useState(() => {
    const list = colors();
    return list[Math.floor(Math.random() * list.length)] ?? 'accent';
  });
  const text = search.trim().toLowerCase();
  const found = applied.filter((a) => !exclude.has(a.id) && a.name.toLowerCase().includes(text));
  const exact = applied.some((a) => a.name.toLowerCase() === text);
  return (
    <div className="item-area-panel" data-testid="area-panel">
      <input
        className="item-area-panel__search"
        placeholder="Search here..."
        value={search}
        onChange={(e) => setSearch(e.target.value)}
      />
      <div className="item-area-panel__list">
        {found.map((a) => (
          <AreaTag key={a.id} area={a} onClick={() => onChoose(a)} />
        ))}
        {text && !exact && (
          <button type="button" className="item-area-panel__create" onClick={() => onCreate(search.trim(), color)}>
            <Plus size={12} aria-hidden /> Create{' '}
            <span
              className="item-area"
              style={{ background: colorShade(color, 'light'), color: colorShade(color, 'dark') }}
            >
              {search.trim()}
            </span>
          </button>
        )}
      </div>
    </div>
  );
}

/**
 * The item's areas (not rejected): clicking an applied one opens the explorer
 * at it, clicking a pending suggestion accepts it; with permission an
 * editing panel applies, removes and creates areas, and the area graph is
 * rebuilt after each change.
 */
export function AreaBar({
  node,
  editable,
  slug,
  acceptOnClick = true,
}: {
  node: INode;
  editable: boolean;
  slug: string;
  acceptOnClick?: boolean;
}) {
  const navigate = useNavigate();
  const areas = useAreas();
  const [open, setOpen] = useState(false);
  const byId = new Map(areas.map((a) => [a.id, a]));
  const mappings = ((node.areaMappings ?? []) as Mapping[]).filter((m) => !m.rejected && byId.has(m.areaId));
  const rebuild = () => void areaOperations.generateAreaGraph();

  const apply = async (area: IArea) => {
    const m = mappings.find((x) => x.areaId === area.id);
    if (m && isPending(m))
      await membershipOperations.updateNodeAreaMapping(area, node, { applied: true, rejected: false }, report);
    else await membershipOperations.applyNodeArea(area, node, report);
    rebuild();
  };
  const remove = async (area: IArea, m: Mapping) => {
    if (isPending(m))
      await membershipOperations.updateNodeAreaMapping(area, node, { rejected: true, applied: false }, report);
    else await membershipOperations.removeNodeArea(area, node, report);
    rebuild();
  };
  const create = async (name: string, color: string) => {
    await membershipOperations.createAndApplyNodeArea({ name, color: color as Color }, node, report);
    rebuild();
  };
  return (
    <div className="item-area-bar" data-testid="area-bar">
      <div className="item-area-bar__tags">
        {mappings.map((m) => {
          const area = byId.get(m.areaId)!;
          const pending = isPending(m);
          return (
            <AreaTag
              key={m.areaId}
              area={area}
              pending={pending}
              onClick={() => {
                if (!pending) navigate(`/${slug}/explorer/${area.id}`);
                else if (acceptOnClick && editable) void apply(area);
              }}
              onRemove={editable && open ? () => void remove(area, m) : undefined}
            />
          );
        })}
        {editable && (
          <button
            type="button"
            className="item-area-bar__toggle"
            aria-label={open ? 'Close areas' : 'Edit areas'}
            onClick={() => setOpen(!open)}
          >
            {mappings.length === 0 && !open ? <Plus size={12} aria-hidden /> : null}
            {open ? <CaretUp size={12} aria-hidden /> : <CaretDown size={12} aria-hidden />}
          </button>
        )}
      </div>
      {editable && open && (
        <AreaPicker
          exclude={new Set(mappings.filter((m) => !isPending(m)).map((m) => m.areaId))}
          onChoose={(a) => void apply(a)}
          onCreate={(name, color) => void create(name, color)}
        />
      )}
    </div>
  );
}

export { AreaTag };
