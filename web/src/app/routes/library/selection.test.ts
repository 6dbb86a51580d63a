// The table's selection rules: the header checkbox and rows that go away.
import { describe, expect, it } from 'vitest';
import { headerState, keepRows, toggleAll, toggleOne } from './selection';

const rows = [{ id: 'a' }, { id: 'b' }, { id: 'c' }];

describe('table selection', () => {
  it.each([
    [[], ['a', 'b', 'c'], 'none'],
    [['b'], [], 'some'],
    [['a', 'b', 'c'], [], 'all'],
  ])('header with %j selected: toggles to %j, shows %s', (picked, after, state) => {
    const selected = new Set(picked);
    expect(headerState(selected, rows)).toBe(state);
    expect([...toggleAll(selected, rows)]).toEqual(after);
  });

  it('adds and removes one row, and forgets rows that are gone', () => {
    const one = toggleOne(new Set(), 'b');
    expect([...one]).toEqual(['b']);
    expect([...toggleOne(one, 'b')]).toEqual([]);
    const kept = new Set(['a', 'gone']);
    expect([...keepRows(kept, rows)]).toEqual(['a']);
    const unchanged = new Set(['a']);
    expect(keepRows(unchanged, rows)).toBe(unchanged);
  });
});
