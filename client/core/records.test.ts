// The few rules that the records carry besides their types.

import { describe, expect, it } from 'vitest';
import { isKnownUpdateEvent, parseTopicId, topicKey, type UpdateEvent } from './records';

describe('records', () => {
  it.each([
    [{ type: 'agent_done' }, true],
    [{ type: 'search_news', status: 'found', query: 'q' }, true],
    [{ type: 'custom', task_id: 't1' }, false],
    [{ type: 'toString' }, false], // not fooled by members every object inherits
  ])('isKnownUpdateEvent(%o) is %s', (event, known) => {
    expect(isKnownUpdateEvent(event as UpdateEvent)).toBe(known);
  });

  it('turns ids into decimal keys and back', () => {
    expect(topicKey(42)).toBe('42');
    expect(parseTopicId('42')).toBe(42);
    expect(parseTopicId(topicKey(7))).toBe(7);
  });
});
