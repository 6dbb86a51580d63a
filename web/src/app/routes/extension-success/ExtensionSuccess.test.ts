import { describe, expect, it } from 'vitest';
import type { IKnowledgeBase } from '../../../engine';
import { extensionMindId } from './ExtensionSuccess';

const mind = (id: string) => ({ id, name: id }) as IKnowledgeBase;

describe('extensionMindId', () => {
  const cases: Array<[string, IKnowledgeBase[], IKnowledgeBase | undefined, string]> = [
    ['the open mind while it is still listed', [mind('a'), mind('b')], mind('b'), 'b'],
    ['the first mind when the open one is gone', [mind('a'), mind('b')], mind('gone'), 'a'],
    ['the first mind when none is open', [mind('a')], undefined, 'a'],
    ['nothing without minds', [], mind('b'), ''],
  ];
  it.each(cases)('%s', (_name, minds, open, expected) => {
    expect(extensionMindId(minds, open)).toBe(expected);
  });
});
