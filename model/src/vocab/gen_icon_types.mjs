// Writes the icon names of the system (`icons`) as C++ string literals, one a
// line, from the icon catalogue of @phosphor-icons/core: every glyph's
// PascalCase name in the catalogue's own order, with the system's own five
// names placed among the glyphs of the same stem.
//
//   node gen_icon_types.mjs <package dir> <output .inc>
import { writeFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const [packageDir, output] = process.argv.slice(2);
if (!packageDir || !output) {
  console.error('usage: node gen_icon_types.mjs <package dir> <output .inc>');
  process.exit(2);
}

const { icons: catalogue } = await import(pathToFileURL(resolve(packageDir, 'dist/index.mjs')).href);
const glyphs = catalogue.map((entry) => entry.pascal_name);

// Each of the system's names follows the glyph named here.
const ownNames = [
  ['FileDashed', 'FileDefault'],
  ['Image', 'ImageDefault'],
  ['LinkBreak', 'LinkDefault'],
  ['Note', 'NoteDefault'],
  ['YinYang', 'YoutubeDefault'],
];

const names = [];
for (const glyph of glyphs) {
  if (!/^[A-Za-z0-9]+$/.test(glyph)) throw new Error(`unexpected glyph name ${JSON.stringify(glyph)}`);
  names.push(glyph);
  for (const [after, own] of ownNames) if (glyph === after) names.push(own);
}
if (new Set(names).size !== names.length) throw new Error('duplicate icon names');
if (names.length !== glyphs.length + ownNames.length) {
  throw new Error('a glyph that the system names follow is missing from the catalogue');
}

writeFileSync(
  output,
  `// Generated from @phosphor-icons/core by gen_icon_types.mjs; do not edit.\n` +
    `// ${glyphs.length} glyphs and ${ownNames.length} names of the system's own.\n` +
    names.map((n) => `"${n}",`).join('\n') +
    '\n',
);
