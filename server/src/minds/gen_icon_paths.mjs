// Writes the drawings of the icon family's light weight as C++ initialisers,
// one glyph a line: { "PascalName", "path data" }, in the catalogue's order,
// from @phosphor-icons/core (its catalogue and its assets/light/*.svg).
// Every light drawing is one filled path in a 256 by 256 view box; anything
// else stops the build, so a new version of the package is looked at first.
//
//   node gen_icon_paths.mjs <package dir> <output .inc>
import { readFileSync, writeFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const [packageDir, output] = process.argv.slice(2);
if (!packageDir || !output) {
  console.error('usage: node gen_icon_paths.mjs <package dir> <output .inc>');
  process.exit(2);
}

const { icons: catalogue } = await import(pathToFileURL(resolve(packageDir, 'dist/index.mjs')).href);
const head = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 256 256" fill="currentColor">';
const lines = [];
for (const entry of catalogue) {
  if (!/^[A-Za-z0-9]+$/.test(entry.pascal_name) || !/^[a-z0-9-]+$/.test(entry.name)) {
    throw new Error(`unexpected glyph name ${JSON.stringify(entry)}`);
  }
  const svg = readFileSync(resolve(packageDir, 'assets/light', `${entry.name}-light.svg`), 'utf8').trim();
  const match = /^<path d="([^"]*)"\/><\/svg>$/.exec(svg.slice(head.length));
  if (!svg.startsWith(head) || !match) throw new Error(`${entry.name}: not one path in a 256 view box`);
  if (!/^[0-9A-Za-z.,\- ]+$/.test(match[1])) throw new Error(`${entry.name}: unexpected path data`);
  lines.push(`{"${entry.pascal_name}", "${match[1]}"},`);
}
writeFileSync(
  output,
  `// Generated from @phosphor-icons/core (light) by gen_icon_paths.mjs; do not edit.\n` +
    `// ${lines.length} glyphs.\n` +
    lines.join('\n') +
    '\n',
);
