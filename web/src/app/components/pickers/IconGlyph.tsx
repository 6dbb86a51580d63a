import { lazy, Suspense } from 'react';
import { useKnowledgeBases, type IconType } from '../../../engine';

// The drawings of every icon, loaded only when one is not in the mind's
// library (the picker's grid shows all of them).
const PhosphorGlyph = lazy(() => import('./PhosphorGlyph'));

export interface IconGlyphProps {
  name: IconType;
  size?: number;
  color?: string;
}

/**
 * One icon by name: the drawing from the open mind's icon library when it
 * holds one, else the icon set's own drawing.
 */
export function IconGlyph({ name, size = 20, color = 'currentColor' }: IconGlyphProps) {
  const { knowledgeBaseIconLibs } = useKnowledgeBases();
  const entry = knowledgeBaseIconLibs?.find((icon) => icon.name === name);
  if (entry && entry.paths.length > 0) {
    return (
      <svg width={size} height={size} viewBox={entry.viewBox || '0 0 256 256'} aria-hidden focusable="false">
        {entry.paths.map((p, i) => (
          <path key={i} d={p.path} fill={p.fill && p.fill !== 'currentColor' ? p.fill : color} />
        ))}
      </svg>
    );
  }
  return (
    <Suspense fallback={<span style={{ display: 'inline-block', width: size, height: size }} />}>
      <PhosphorGlyph name={name} size={size} color={color} />
    </Suspense>
  );
}
