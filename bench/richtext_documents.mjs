// Note bodies for the rich-text benchmarks: a document of `blocks` top-level
// blocks (paragraphs, headings, lists, quotes, links and mentions), of which
// the share `broken` needs a repair on load, spread evenly. The repairs are
// the kinds met in stored bodies: stray top-level text, a paragraph inside a
// list, an inline without the text leaves around it, adjacent leaves with the
// same marks, an element without children.

function seeded(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const WORDS = [
  "river",
  "stone",
  "field",
  "notes",
  "maple",
  "quiet",
  "orbit",
  "lantern",
  "copper",
  "meadow",
];

function sentence(random, words = 8) {
  const out = [];
  for (let i = 0; i < words; i += 1)
    out.push(WORDS[Math.floor(random() * WORDS.length)]);
  return out.join(" ");
}

function cleanBlock(i, random) {
  switch (i % 6) {
    case 0:
      return { type: "heading-two", children: [{ text: sentence(random, 4) }] };
    case 1:
      return {
        type: "paragraph",
        children: [
          { text: `${sentence(random)} ` },
          { text: sentence(random, 3), bold: true },
          { text: "." },
        ],
      };
    case 2:
      return {
        type: "bulleted-list",
        children: [
          { type: "list-item", children: [{ text: sentence(random, 5) }] },
          { type: "list-item", children: [{ text: sentence(random, 5) }] },
        ],
      };
    case 3:
      return {
        type: "paragraph",
        children: [
          { text: "See " },
          {
            type: "link",
            url: "https://example.com/a",
            href: "https://example.com/a",
            children: [{ text: "the page" }],
          },
          { text: ` ${sentence(random, 4)}` },
        ],
      };
    case 4:
      return {
        type: "paragraph",
        children: [
          { text: "With " },
          {
            type: "mention",
            value: {
              type: "Note",
              node: { id: `node-${i}`, name: "Another note" },
            },
            children: [{ text: "Another note" }],
          },
          { text: ` ${sentence(random, 4)}` },
        ],
      };
    default:
      return {
        type: "block-quote",
        children: [{ text: sentence(random, 10) }],
      };
  }
}

function brokenBlock(i, random) {
  switch (i % 5) {
    case 0:
      return { text: sentence(random, 6) };
    case 1:
      return {
        type: "numbered-list",
        children: [
          { type: "list-item", children: [{ text: sentence(random, 4) }] },
          { type: "paragraph", children: [{ text: sentence(random, 4) }] },
        ],
      };
    case 2:
      return {
        type: "paragraph",
        children: [
          {
            type: "link",
            url: "https://example.com/b",
            children: [{ text: "bare link" }],
          },
          { text: sentence(random, 3) },
        ],
      };
    case 3:
      return {
        type: "paragraph",
        children: [
          { text: sentence(random, 3) },
          { text: ` ${sentence(random, 3)}` },
          { text: " end" },
        ],
      };
    default:
      return { type: "paragraph", children: [] };
  }
}

/** The document as a list of top-level nodes; the same (blocks, broken, seed) gives the same document. */
export function makeDocument(blocks, broken = 0.3, seed = 42) {
  const random = seeded(seed);
  const out = [];
  const step = broken > 0 ? 1 / broken : Infinity;
  let next = 0;
  let repaired = 0;
  for (let i = 0; i < blocks; i += 1) {
    if (i >= next && broken > 0) {
      out.push(brokenBlock(repaired, random));
      repaired += 1;
      next += step;
    } else {
      out.push(cleanBlock(i, random));
    }
  }
  return out;
}
