// Property tests of the update stream's line reader: whatever the events, the lines around them
// and the way the body is cut into pieces (inside a line, inside a multi-byte character), the
// page receives exactly the events that were sent, in order, and nothing after "no_update".

import fc from 'fast-check';
import { describe, expect, it, vi } from 'vitest';
import { subscribeToTopicUpdates } from './api';
import type { UpdateEvent } from './records';

const event = fc.record({
  type: fc.constantFrom('agent_started', 'phase', 'title_updated', 'agent_done', 'no_update'),
  title: fc.string({ unit: 'binary' }),
});

// Lines that carry no event: the reader must skip them without losing its place.
const noise = fc.oneof(
  fc.constantFrom(
    '',
    'event: phase',
    'id: 7',
    'data:{"type":"phase"}',
    'data: {not json',
    'data: ',
  ),
  fc.string({ unit: 'binary' }).map((text) => `: ${text.replace(/[\r\n]/g, ' ')}`),
);

const stream = fc.record({
  lines: fc.array(fc.tuple(fc.option(noise, { nil: undefined }), event), { maxLength: 12 }),
  lineEnd: fc.constantFrom('\n', '\r\n'),
  cuts: fc.array(fc.nat(), { maxLength: 20 }),
});

/** A response whose body arrives as `bytes` cut at the given offsets. */
function piecewise(bytes: Uint8Array, cuts: number[]): Response {
  const offsets = [...new Set(cuts.map((cut) => cut % (bytes.length + 1)))].sort((a, b) => a - b);
  const ends = [...offsets, bytes.length];
  return new Response(
    new ReadableStream<Uint8Array>({
      start(controller) {
        ends.reduce((start, end) => {
          controller.enqueue(bytes.slice(start, end));
          return end;
        }, 0);
        controller.close();
      },
    }),
  );
}

/** Reads the whole stream; resolves with every event delivered once it has ended. */
function receive(response: Response): Promise<UpdateEvent[]> {
  vi.stubGlobal('fetch', async () => response);
  const events: UpdateEvent[] = [];
  return new Promise((resolve) => {
    subscribeToTopicUpdates(
      '1',
      (received) => events.push(received),
      () => resolve(events),
    );
  });
}

describe('the update stream reader', () => {
  it('delivers exactly the sent events, in order, up to "no_update"', async () => {
    await fc.assert(
      fc.asyncProperty(stream, async ({ lines, lineEnd, cuts }) => {
        const text = lines
          .flatMap(([before, sent]) => [
            ...(before === undefined ? [] : [before]),
            `data: ${JSON.stringify(sent)}`,
          ])
          .map((line) => line + lineEnd)
          .join('');
        const sent = lines.map(([, e]) => e);
        const end = sent.findIndex((e) => e.type === 'no_update');
        const expected = end < 0 ? sent : sent.slice(0, end + 1);

        const events = await receive(piecewise(new TextEncoder().encode(text), cuts));
        expect(events).toEqual(expected);
      }),
    );
  });
});
