// Map labels: one or two lines of text centred on a shape, with the record's
// icon at the start of the first line. Text goes in as SVG text nodes only.
import type { Selection } from 'd3-selection';
import type { NameLine, SvgIcon } from '../../../engine';
import { LABEL_FONT_FAMILY, LABEL_FONT_WEIGHT } from './textMeasure';

export interface LabelStyle {
  lines: NameLine[];
  fontSize: number;
  firstLineWidth: number;
  /** Drawn when it has paths: its first path only. */
  icon?: SvgIcon | null;
  textFill: string;
  iconFill: string;
  iconStroke: string;
}

/** The view box's width, 20 when there is none. */
function viewBoxWidth(icon: SvgIcon): number {
  const parts = (icon.viewBox ?? '')
    .trim()
    .split(/[\s,]+/)
    .map(Number);
  return parts.length === 4 && parts[2] > 0 ? parts[2] : 20;
}

/** Draws the label into `group` (emptied first). */
export function drawLabel(group: Selection<SVGGElement, unknown, null, undefined>, style: LabelStyle): void {
  group.selectAll('*').remove();
  const { lines, fontSize: size } = style;
  const hasIcon = !!style.icon && style.icon.paths.length > 0;
  lines.forEach((line, i) => {
    const y = lines.length === 1 ? 0 : (i - 0.5) * 1.5 * size;
    const x = i === 0 && hasIcon ? 0.6 * size : 0;
    group
      .append('text')
      .attr('x', x)
      .attr('y', y)
      .attr('text-anchor', 'middle')
      .attr('dominant-baseline', 'central')
      .attr('font-family', LABEL_FONT_FAMILY)
      .attr('font-weight', LABEL_FONT_WEIGHT)
      .attr('font-size', size)
      .attr('fill', style.textFill)
      .attr('pointer-events', 'none')
      .text(line.text);
  });
  if (hasIcon && style.icon) {
    const k = size / viewBoxWidth(style.icon);
    const x = -style.firstLineWidth / 2 - 0.6 * size;
    const y = lines.length > 1 ? -1.3 * size : -0.6 * size;
    const first = style.icon.paths[0];
    group
      .append('path')
      .attr('d', first.d)
      .attr('transform', `translate(${x},${y}) scale(${k})`)
      .attr('fill', style.iconFill)
      .attr('stroke', style.iconStroke)
      .attr('pointer-events', 'none');
  }
}

/** True when any path of the icon is an outline drawing. */
export function isOutlineIcon(icon: SvgIcon | null | undefined): boolean {
  return !!icon && icon.paths.some((p) => p.fill === 'none');
}
