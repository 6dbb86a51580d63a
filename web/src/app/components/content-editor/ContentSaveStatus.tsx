// The save status line beside an editor: "Saving..." while a node update
// runs, then "Saved" for three seconds.
import { useEffect, useRef, useState } from 'react';
import { useBusy } from '../../../engine';

const SHOWN_MS = 3000;

export function ContentSaveStatus() {
  const busy = useBusy('nodes');
  const saving = busy.state && busy.type === 'update';
  const [saved, setSaved] = useState(false);
  const wasSaving = useRef(false);
  useEffect(() => {
    if (saving) {
      wasSaving.current = true;
      return;
    }
    if (!wasSaving.current) return;
    wasSaving.current = false;
    // Shown from the end of the update, hidden three seconds later.
    const show = setTimeout(() => setSaved(true), 0);
    const hide = setTimeout(() => setSaved(false), SHOWN_MS);
    return () => {
      clearTimeout(show);
      clearTimeout(hide);
    };
  }, [saving]);
  if (saving) return <span className="ce-save-status">⟳ Saving...</span>;
  if (saved) return <span className="ce-save-status">✓ Saved</span>;
  return null;
}
