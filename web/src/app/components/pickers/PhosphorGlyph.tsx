import { createElement, type ComponentType } from 'react';
import * as Phosphor from '@phosphor-icons/react';

type GlyphProps = { size?: number; color?: string; weight?: 'light' | 'regular' };
const glyphs = Phosphor as unknown as Record<string, unknown>;

/** An icon of the icon set by its name; nothing for a name it does not have. */
export default function PhosphorGlyph({ name, size, color }: { name: string; size: number; color: string }) {
  const found = glyphs[name];
  // The set's icons are forwardRef components (objects with a render function).
  if (!found || typeof found !== 'object' || !('render' in found)) {
    return <span style={{ display: 'inline-block', width: size, height: size }} />;
  }
  return createElement(found as ComponentType<GlyphProps>, { size, color, weight: 'light' });
}
