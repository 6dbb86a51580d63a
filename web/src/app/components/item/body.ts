// Bodies as plain text and back, for the views without the client editor.

/** The plain text of a body: one line per block. */
export function plainText(value: unknown[]): string {
  const lines: string[] = [];
  const walk = (n: unknown): string => {
    if (!n || typeof n !== 'object') return '';
    const node = n as { text?: unknown; children?: unknown[] };
    if (typeof node.text === 'string') return node.text;
    return Array.isArray(node.children) ? node.children.map(walk).join('') : '';
  };
  for (const block of value ?? []) lines.push(walk(block));
  return lines.join('\n');
}

/** A body of one paragraph per line of `text`. */
export function bodyOfText(text: string): unknown[] {
  return text.split('\n').map((line) => ({ type: 'paragraph', children: [{ text: line }] }));
}
