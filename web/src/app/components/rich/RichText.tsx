import { Fragment, type ReactNode } from 'react';
import { t } from '../../../engine';

/**
 * A message with markup, drawn as React elements: `<strong>…</strong>`,
 * `<br/>` and `<component/>` (the node given as `component`) are the only
 * tags; `{{name}}` placeholders become text nodes of their values. The
 * values (names of areas, items and minds, typed text) are never read as
 * markup, so a name such as "<img onerror=…>" shows as those characters.
 */
export function renderRich(
  template: string,
  values: Record<string, string | number> = {},
  component?: ReactNode,
): ReactNode[] {
  const out: ReactNode[] = [];
  let key = 0;
  // Text with placeholders filled in, as strings (React makes text nodes).
  const text = (segment: string): ReactNode[] => {
    const parts: ReactNode[] = [];
    let i = 0;
    while (i < segment.length) {
      const open = segment.indexOf('{{', i);
      const close = open < 0 ? -1 : segment.indexOf('}}', open + 2);
      if (open < 0 || close < 0) {
        parts.push(segment.slice(i));
        break;
      }
      if (open > i) parts.push(segment.slice(i, open));
      const name = segment.slice(open + 2, close).trim();
      parts.push(name in values ? String(values[name]) : segment.slice(open, close + 2));
      i = close + 2;
    }
    return parts;
  };
  let i = 0;
  while (i < template.length) {
    const lt = template.indexOf('<', i);
    if (lt < 0) {
      out.push(...text(template.slice(i)));
      break;
    }
    if (lt > i) out.push(...text(template.slice(i, lt)));
    const rest = template.slice(lt);
    const br = /^<br\s*\/?>/.exec(rest);
    const comp = /^<component\s*\/>/.exec(rest) ?? /^<component>\s*<\/component>/.exec(rest);
    const strong = /^<strong>([\s\S]*?)<\/strong>/.exec(rest);
    if (br) {
      out.push(<br key={key++} />);
      i = lt + br[0].length;
    } else if (comp) {
      out.push(<Fragment key={key++}>{component}</Fragment>);
      i = lt + comp[0].length;
    } else if (strong) {
      out.push(<strong key={key++}>{text(strong[1])}</strong>);
      i = lt + strong[0].length;
    } else {
      out.push('<');
      i = lt + 1;
    }
  }
  return out;
}

export interface RichTextProps {
  id: string;
  defaultText: string;
  values?: Record<string, string | number>;
  component?: ReactNode;
}

/** The catalogue's message `id` with its markup drawn and values as text. */
export function RichText({ id, defaultText, values, component }: RichTextProps) {
  // Placeholders are filled here, not by the catalogue, so that they stay text.
  return <>{renderRich(t(id, defaultText), values, component)}</>;
}
