/**
 * The table's header checkbox: it selects every row when none is selected
 * and clears the selection otherwise; it shows a check when every row is
 * selected and a dash while only some are.
 */
export function toggleAll(selected: ReadonlySet<string>, rows: readonly { id: string }[]): Set<string> {
  return selected.size === 0 ? new Set(rows.map((r) => r.id)) : new Set();
}

export function headerState(selected: ReadonlySet<string>, rows: readonly { id: string }[]): 'all' | 'some' | 'none' {
  if (selected.size === 0) return 'none';
  return rows.length > 0 && rows.every((r) => selected.has(r.id)) ? 'all' : 'some';
}

/** The selection with `id` added or removed. */
export function toggleOne(selected: ReadonlySet<string>, id: string): Set<string> {
  const next = new Set(selected);
  if (!next.delete(id)) next.add(id);
  return next;
}

/** The selection without ids that are no longer rows (deleted, filtered out). */
export function keepRows(selected: ReadonlySet<string>, rows: readonly { id: string }[]): ReadonlySet<string> {
  if (selected.size === 0) return selected;
  const present = new Set(rows.map((r) => r.id));
  let changed = false;
  const next = new Set<string>();
  for (const id of selected) {
    if (present.has(id)) next.add(id);
    else changed = true;
  }
  return changed ? next : selected;
}
