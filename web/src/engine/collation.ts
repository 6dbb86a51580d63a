// The page's locale order of item names, handed to the engine at start: the
// engine sends the names as a JSON list and gets back each name's rank in
// the order of an Intl.Collator (equal names share a rank).
export interface EngineCollatorAdapter {
  ranks(textsJson: string): string;
}

export function createPageCollator(locales?: string | string[]): EngineCollatorAdapter {
  const collator = new Intl.Collator(locales);
  return {
    ranks(textsJson) {
      const texts = JSON.parse(textsJson) as string[];
      const order = texts.map((_, i) => i).sort((a, b) => collator.compare(texts[a], texts[b]));
      const ranks = new Array<number>(texts.length);
      let rank = 0;
      order.forEach((index, k) => {
        if (k > 0 && collator.compare(texts[order[k - 1]], texts[index]) !== 0) rank += 1;
        ranks[index] = rank;
      });
      return JSON.stringify(ranks);
    },
  };
}
