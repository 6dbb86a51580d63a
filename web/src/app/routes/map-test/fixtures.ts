// The fixtures of the map test page: a small mind (items, areas, relations
// and icon definitions drawn from the Phosphor light glyphs) and generated
// trees for measuring larger maps.
import airplane from '@phosphor-icons/core/assets/light/airplane-light.svg?raw';
import book from '@phosphor-icons/core/assets/light/book-light.svg?raw';
import brain from '@phosphor-icons/core/assets/light/brain-light.svg?raw';
import camera from '@phosphor-icons/core/assets/light/camera-light.svg?raw';
import code from '@phosphor-icons/core/assets/light/code-light.svg?raw';
import flask from '@phosphor-icons/core/assets/light/flask-light.svg?raw';
import globe from '@phosphor-icons/core/assets/light/globe-light.svg?raw';
import leaf from '@phosphor-icons/core/assets/light/leaf-light.svg?raw';
import lightbulb from '@phosphor-icons/core/assets/light/lightbulb-light.svg?raw';
import musicNotes from '@phosphor-icons/core/assets/light/music-notes-light.svg?raw';
import type { AreaVisualisationNode, SvgIcon, VizNodeInput, VizRelationInput } from '../../../engine';

/** An icon definition as a mind keeps it: the glyph's paths and view box. */
export interface IconDefinition {
  name: string;
  paths: { fill: string; path: string }[];
  viewBox: string;
}

function definition(name: string, svg: string): IconDefinition {
  const viewBox = /viewBox="([^"]*)"/.exec(svg)?.[1] ?? '0 0 256 256';
  const paths = [...svg.matchAll(/<path[^>]*\sd="([^"]*)"/g)].map((m) => ({ fill: 'currentColor', path: m[1] }));
  return { name, paths, viewBox };
}

export const iconLibrary: IconDefinition[] = [
  definition('Airplane', airplane),
  definition('Book', book),
  definition('Brain', brain),
  definition('Camera', camera),
  definition('Code', code),
  definition('Flask', flask),
  definition('Globe', globe),
  definition('Leaf', leaf),
  definition('Lightbulb', lightbulb),
  definition('MusicNotes', musicNotes),
];

/** The drawing of a named icon of the library, or none. */
export function iconOf(name: string | undefined): SvgIcon | undefined {
  const found = iconLibrary.find((i) => i.name === name);
  if (!found) return undefined;
  return { paths: found.paths.map((p) => ({ fill: p.fill, d: p.path })), viewBox: found.viewBox };
}

const T0 = Date.UTC(2026, 0, 5);

function item(id: string, name: string, color: string, icon?: string, thumbnail?: string): VizNodeInput {
  return { id, name, color, icon: iconOf(icon) ?? null, thumbnail, type: 0, updatedAt: T0 };
}

function area(id: string, name: string, color: string, icon?: string): VizNodeInput {
  return { id, name, color, icon: iconOf(icon) ?? null, type: 1, updatedAt: T0 };
}

const picture =
  'data:image/svg+xml;utf8,' +
  encodeURIComponent(
    '<svg xmlns="http://www.w3.org/2000/svg" width="120" height="80"><rect width="120" height="80" fill="#15AABF"/>' +
      '<circle cx="88" cy="22" r="12" fill="#FFBA0A"/><path d="M0 80 L40 36 L70 62 L90 46 L120 80 Z" fill="#097D5A"/></svg>',
  );

/** The orbit map's mind: an area, its neighbours and their items. */
export const orbitNodes: VizNodeInput[] = [
  area('research', 'Research', 'purple', 'Flask'),
  item('n-notes', 'Reading notes', 'blue', 'Book'),
  item('n-ideas', 'Ideas for the garden project', 'green', 'Leaf'),
  item('n-long', 'Spectrophotofluorometrically', 'teal', 'Lightbulb'),
  item('n-url', 'https://example.com/articles/2023/some-title', 'orange', 'Globe'),
  item('n-photo', 'Harbour at dawn', 'teal', 'Camera', picture),
  area('travel', 'Travel', 'burntsienna', 'Airplane'),
  item('n-music', 'Playlist <b>for</b> "focus" & calm', 'violet', 'MusicNotes'),
  item('n-code', 'Parser sketches', 'darkindigo', 'Code'),
  item('n-brain', 'Memory', 'pomegranate', 'Brain'),
  item('n-a1', 'Lisbon', 'burntsienna'),
  item('n-a2', 'Kyoto trip plan', 'burntsienna'),
  item('n-a3', 'Packing list', 'sandybrown'),
  item('n-a4', 'Visa papers', 'sandybrown'),
  item('n-a5', 'Train timetable', 'sandybrown'),
  item('n-a6', 'Museums', 'burntsienna'),
  item('n-b1', 'Regex notes', 'darkindigo'),
  item('n-b2', 'Tokenizer', 'darkindigo'),
  item('n-c1', 'Seeds to order', 'green'),
  item('n-c2', 'Compost', 'green'),
  item('n-c3', 'Rain barrel', 'green'),
  item('n-c4', 'Soil test', 'green'),
  item('n-c5', 'Tomatoes', 'green'),
  item('n-c6', 'Herbs', 'green'),
  item('n-c7', 'Shed', 'green'),
  item('n-c8', 'Fence', 'green'),
  item('n-c9', 'Pond', 'green'),
  item('n-d1', 'Sleep', 'pomegranate'),
];

const pairs: [string, string][] = [
  ['research', 'n-notes'],
  ['research', 'n-ideas'],
  ['research', 'n-long'],
  ['research', 'n-url'],
  ['research', 'n-photo'],
  ['research', 'travel'],
  ['travel', 'n-a1'],
  ['travel', 'n-a2'],
  ['travel', 'n-a3'],
  ['travel', 'n-a4'],
  ['travel', 'n-a5'],
  ['travel', 'n-a6'],
  ['n-notes', 'n-music'],
  ['n-notes', 'n-code'],
  ['n-notes', 'n-brain'],
  ['n-code', 'n-b1'],
  ['n-code', 'n-b2'],
  ['n-ideas', 'n-c1'],
  ['n-ideas', 'n-c2'],
  ['n-ideas', 'n-c3'],
  ['n-ideas', 'n-c4'],
  ['n-ideas', 'n-c5'],
  ['n-ideas', 'n-c6'],
  ['n-ideas', 'n-c7'],
  ['n-ideas', 'n-c8'],
  ['n-ideas', 'n-c9'],
  ['n-brain', 'n-d1'],
];

export const orbitRelations: VizRelationInput[] = pairs.map(([source, target], i) => ({
  id: `rel-${i}`,
  source,
  target,
}));

/** The lightning bolt that marks a pending area suggestion. */
export const lightningDefault: SvgIcon = {
  paths: [{ fill: 'none', d: 'M11.6 1.5 3.9 11.6h5.6l-1.2 7.9 7.8-10.3h-5.7z' }],
  viewBox: '0 0 20 21',
};

function tile(
  id: string,
  name: string,
  color: string,
  nodeCount: number,
  icon?: string,
  extra: Partial<AreaVisualisationNode> = {},
): AreaVisualisationNode {
  return {
    id,
    name,
    color,
    type: 1,
    nodeCount,
    line: 'solid',
    useSuggestionGradient: false,
    hasXButton: false,
    icon: iconOf(icon) ?? null,
    ...extra,
  };
}

/** The mosaic's areas, with a suggestion and the items in no area. */
export const mosaicTiles: AreaVisualisationNode[] = [
  tile('a-research', 'Research', 'purple', 42, 'Flask'),
  tile('a-garden', 'Garden', 'green', 27, 'Leaf'),
  tile('a-travel', 'Travel', 'burntsienna', 18, 'Airplane'),
  tile('a-reading', 'Reading list', 'blue', 15, 'Book'),
  tile('a-code', 'Side projects in code', 'darkindigo', 9, 'Code'),
  tile('a-music', 'Music', 'violet', 7, 'MusicNotes'),
  tile('a-photos', 'Photography', 'teal', 5, 'Camera'),
  tile('a-health', 'Health', 'pomegranate', 3, 'Brain'),
  tile('a-ideas', 'Ideas', 'yellow', 2, 'Lightbulb'),
  tile('a-world', 'Interdisciplinarity', 'orange', 1, 'Globe'),
  tile('a-suggested', 'Home automation', 'accent', 4, undefined, {
    useSuggestionGradient: true,
    hasXButton: true,
    icon: lightningDefault,
  }),
  tile('uncategorized', 'Uncategorized', 'gray', 6, undefined, { line: 'dotted' }),
];

/**
 * A generated tree: a centre with `children` children, each with `grand`
 * children of its own, each of those with `great`.
 */
export function generatedTree(children: number, grand: number, great: number) {
  const nodes: VizNodeInput[] = [item('g', 'Centre', 'accent')];
  const relations: VizRelationInput[] = [];
  const colours = ['purple', 'blue', 'green', 'teal', 'orange', 'violet', 'pomegranate', 'darkindigo'];
  let serial = 0;
  const add = (parent: string, name: string, colour: string) => {
    const id = `g${++serial}`;
    nodes.push(item(id, name, colour));
    relations.push({ id: `gr${serial}`, source: parent, target: id });
    return id;
  };
  for (let i = 0; i < children; ++i) {
    const colour = colours[i % colours.length];
    const a = add('g', `Topic ${i + 1}`, colour);
    for (let j = 0; j < grand; ++j) {
      const b = add(a, `Note ${i + 1}.${j + 1}`, colour);
      for (let k = 0; k < great; ++k) add(b, `Detail ${i + 1}.${j + 1}.${k + 1}`, colour);
    }
  }
  return { nodes, relations };
}
