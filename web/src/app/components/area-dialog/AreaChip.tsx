import { colorShade, type IArea } from '../../../engine';
import { IconGlyph } from '../pickers';
import './areaDialog.css';

/** An area's tag: its icon and name in the dark shade of its colour on the light one. */
export function AreaChip({
  area,
  size = 'normal',
}: {
  area: Pick<IArea, 'name' | 'color' | 'icon'>;
  size?: 'normal' | 'small';
}) {
  const color = area.color ?? 'accent';
  return (
    <span
      className={`area-chip area-chip--${size}`}
      style={{ background: colorShade(color, 'light'), color: colorShade(color, 'dark') }}
    >
      {area.icon && <IconGlyph name={area.icon} size={size === 'small' ? 14 : 16} color={colorShade(color, 'dark')} />}
      <span className="area-chip__name">{area.name}</span>
    </span>
  );
}
