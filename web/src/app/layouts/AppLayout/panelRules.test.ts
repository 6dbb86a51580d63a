import { describe, expect, it } from 'vitest';
import { dragEndWidth, dragWidth, isCollapsed, panelsWithoutRoom } from './panelRules';

describe('the end of a drag of a panel edge', () => {
  // [side, start width, growth, layout width, width kept]
  const cases: Array<[string, 'left' | 'right', number, number, number, number]> = [
    ['right: dragged to 170 stays open at the minimum', 'right', 320, -150, 1600, 320],
    ['right: dragged to 150 collapses to nothing', 'right', 320, -170, 1600, 0],
    ['right: dragged to exactly 160 stays open', 'right', 320, -160, 1600, 320],
    ['right: grows up to half the layout', 'right', 320, 600, 1600, 800],
    ['right: takes a width in between', 'right', 320, 90, 1600, 410],
    ['left: dragged to 150 collapses to its strip', 'left', 320, -170, 1600, 32],
    ['left: dragged to 200 stays at the minimum', 'left', 320, -120, 1600, 320],
    ['left: grows up to 30 % of the layout', 'left', 320, 400, 1600, 480],
    ['left: the minimum wins over a narrow layout', 'left', 320, 100, 900, 320],
    ['a panel narrower than the minimum may get narrower still', 'right', 250, -40, 1600, 210],
  ];
  it.each(cases)('%s', (_name, side, start, growth, frame, kept) => {
    expect(dragEndWidth(side, start, growth, frame)).toBe(kept);
  });

  it('shows the minimum while the pointer is beyond it, before the drag ends', () => {
    expect(dragWidth('right', 320, -170, 1600)).toBe(320);
    expect(dragWidth('left', 400, -300, 1600)).toBe(320);
  });
});

describe('isCollapsed', () => {
  it.each([
    [0, true],
    [32, true],
    [33, false],
    [320, false],
  ])('%i px: %s', (width, collapsed) => {
    expect(isCollapsed(width)).toBe(collapsed);
  });
});

describe('panelsWithoutRoom', () => {
  type Case = [string, number | null, number | null, number, { left: boolean; right: boolean }];
  const cases: Case[] = [
    ['a wide window keeps both', 320, 320, 1368, { left: false, right: false }],
    ['the desktop window gives up the right panel first', 320, 320, 728, { left: false, right: true }],
    ['narrower still, the left one too', 320, 320, 600, { left: true, right: true }],
    ['a panel the user collapsed is not counted as open', 320, 0, 728, { left: false, right: false }],
    ['a layout without a left panel', null, 320, 600, { left: false, right: true }],
    ['a layout without panels', null, null, 300, { left: false, right: false }],
    ['not measured yet', 320, 320, 0, { left: false, right: false }],
  ];
  it.each(cases)('%s', (_name, left, right, frame, expected) => {
    expect(panelsWithoutRoom(left, right, frame)).toEqual(expected);
  });
});
