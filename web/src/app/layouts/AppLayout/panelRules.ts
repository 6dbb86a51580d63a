// The sizes and rules of the three-column layout's side panels.

/** Width a panel opens at, and the narrowest an open panel is dragged to. */
export const DEFAULT_PANEL_WIDTH = 320;
export const MIN_PANEL_WIDTH = 320;
/** A panel this wide or narrower is collapsed; the left one keeps this strip. */
export const COLLAPSED_WIDTH = 32;
/** The collapsed right panel takes no room at all. */
export const COLLAPSED_RIGHT_WIDTH = 0;
/** Widest panels, as parts of the layout's width. */
export const MAX_WIDTH_FRACTION = { left: 0.3, right: 0.5 } as const;
/** Collapsing, expanding and fading take this long. */
export const ANIMATION_MS = 200;
/** How long the pointer stays on a collapsed panel's strip before it floats. */
export const FLOAT_DELAY_MS = 250;
/** Width of a floating panel. */
export const FLOATING_WIDTH = 350;

/** The narrowest the centre is let become before side panels give way. */
export const MIN_CENTRE_WIDTH = 360;

export type Side = 'left' | 'right';

export const isCollapsed = (width: number): boolean => width <= COLLAPSED_WIDTH;

/**
 * The width shown while a panel's edge is dragged: the start width grown by
 * `growth` pixels (the pointer's distance outwards; negative inwards), kept
 * within the widest allowed and, for a panel that started at least at the
 * minimum, not below the minimum.
 */
export function dragWidth(side: Side, startWidth: number, growth: number, frameWidth: number): number {
  const lower = startWidth >= MIN_PANEL_WIDTH ? MIN_PANEL_WIDTH : side === 'left' ? COLLAPSED_WIDTH + 1 : 1;
  const upper = Math.max(lower, Math.floor(frameWidth * MAX_WIDTH_FRACTION[side]));
  return Math.round(Math.min(upper, Math.max(lower, startWidth + growth)));
}

/**
 * The width a panel keeps when the drag of its edge ends: collapsed when the
 * start width plus the growth is below half the minimum (160 pixels), else
 * the width shown at the end of the drag.
 */
export function dragEndWidth(side: Side, startWidth: number, growth: number, frameWidth: number): number {
  if (startWidth + growth < MIN_PANEL_WIDTH / 2) {
    return side === 'left' ? COLLAPSED_WIDTH : COLLAPSED_RIGHT_WIDTH;
  }
  return dragWidth(side, startWidth, growth, frameWidth);
}

/**
 * Which open panels are shown collapsed because the layout is too narrow for
 * them and a centre of MIN_CENTRE_WIDTH: the right panel gives way first,
 * then the left. Their stored widths stay as they are, so a wider window
 * shows them again. `left`/`right` are the panels' widths, null where the
 * layout has no such panel.
 */
export function panelsWithoutRoom(
  left: number | null,
  right: number | null,
  frameWidth: number,
): { left: boolean; right: boolean } {
  const leftOpen = left !== null && !isCollapsed(left);
  const rightOpen = right !== null && !isCollapsed(right);
  const leftTaken = left === null ? 0 : leftOpen ? left : COLLAPSED_WIDTH;
  const rightTaken = rightOpen ? (right ?? 0) : COLLAPSED_RIGHT_WIDTH;
  if (frameWidth <= 0 || frameWidth - leftTaken - rightTaken >= MIN_CENTRE_WIDTH) return { left: false, right: false };
  if (rightOpen && frameWidth - leftTaken >= MIN_CENTRE_WIDTH) return { left: false, right: true };
  return { left: leftOpen, right: rightOpen };
}
