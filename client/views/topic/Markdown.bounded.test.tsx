// Markdown whose shape or size would hold the page: the worker's time limit and what the page
// shows meanwhile and afterwards, the part of a long text that is formatted, long tables, and the
// nesting limits.

import { act, fireEvent, render, screen } from '@testing-library/react';
import type { Element, Root } from 'hast';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MarkdownText, PLAIN_AFTER_MS, TABLE_ROW_WINDOW } from './Markdown';
import { FORMAT_TIME_LIMIT_MS } from './markdown-formatter';
import { FORMATTED_LIMIT, splitAtLimit } from './markdown-split';
import {
  ELEMENT_DEPTH_LIMIT,
  INDENT_LIMIT,
  QUOTE_DEPTH_LIMIT,
  limitNesting,
  markdownTree,
} from './markdown-tree';
import type { MarkdownRequest } from './markdown.worker';
import { InlineMarkdownWorker } from '../../test/markdown-worker';

/** The deepest element nesting of a tree. */
function depth(node: Root | Element): number {
  let deepest = 0;
  for (const child of node.children) {
    if (child.type === 'element') deepest = Math.max(deepest, depth(child));
  }
  return node.type === 'element' ? deepest + 1 : deepest;
}

/** A worker that answers at once, or later, or never, as the test says. */
class FakeWorker extends InlineMarkdownWorker {
  static started: FakeWorker[] = [];
  static delay = (text: string): number | undefined => (text.includes('never') ? undefined : 0);
  /** How long the worker's script takes to load. */
  static loading = 0;
  terminated = false;
  loaded = false;
  waiting: MarkdownRequest[] = [];

  constructor() {
    super();
    FakeWorker.started.push(this);
  }

  protected announceReady() {
    setTimeout(() => {
      this.loaded = true;
      super.announceReady();
      for (const request of this.waiting.splice(0)) this.postMessage(request);
    }, FakeWorker.loading);
  }

  postMessage(request: MarkdownRequest) {
    if (!this.loaded) return void this.waiting.push(request);
    const delay = FakeWorker.delay(request.text);
    if (delay === 0) super.postMessage(request);
    else if (delay !== undefined)
      setTimeout(() => !this.terminated && super.postMessage(request), delay);
  }

  terminate() {
    this.terminated = true;
  }
}

describe('formatting in a worker', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    FakeWorker.started = [];
    FakeWorker.loading = 0;
    FakeWorker.delay = (text) => (text.includes('never') ? undefined : 0);
    vi.stubGlobal('Worker', FakeWorker);
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  const advance = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

  it('shows a text the worker never finishes as plain text, then for good, and goes on', async () => {
    render(<MarkdownText text={'**never** formatted'} look="chat" />);
    expect(screen.queryByText(/formatted/)).toBeNull();

    await advance(PLAIN_AFTER_MS);
    expect(screen.getByText('**never** formatted')).toBeInTheDocument();
    expect(screen.getByText(/taking a while/)).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Show as text' })).toBeInTheDocument();

    await advance(FORMAT_TIME_LIMIT_MS);
    expect(FakeWorker.started[0].terminated).toBe(true);
    expect(screen.getByText(/shown as plain text: it took too long/)).toBeInTheDocument();
    expect(screen.getByText('**never** formatted')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Show as text' })).toBeNull();

    // The next text gets a fresh worker and is formatted.
    render(<MarkdownText text={'**bold** after'} look="chat" />);
    await advance(50);
    expect(FakeWorker.started).toHaveLength(2);
    expect(screen.getByText('bold').tagName).toBe('STRONG');
  });

  it('keeps the plain text once "Show as text" is chosen, even when formatting ends later', async () => {
    FakeWorker.delay = () => 1000;
    render(<MarkdownText text={'**slow** text'} look="summary" />);
    await advance(PLAIN_AFTER_MS);
    fireEvent.click(screen.getByRole('button', { name: 'Show as text' }));
    await advance(1000);
    expect(screen.getByText('**slow** text')).toBeInTheDocument();
    expect(screen.queryByText(/taking a while|too long/)).toBeNull();
    expect(document.querySelector('strong')).toBeNull();
  });

  it('shows a text formatted later than the plain text formatted then', async () => {
    FakeWorker.delay = () => 1000;
    render(<MarkdownText text={'**later** text'} look="summary" />);
    await advance(PLAIN_AFTER_MS);
    expect(screen.getByText('**later** text')).toBeInTheDocument();
    await advance(1000);
    expect(screen.getByText('later').tagName).toBe('STRONG');
    expect(screen.queryByText(/taking a while|too long/)).toBeNull();
  });

  it('does not count a worker slow to load against the text', async () => {
    // A text that never finishes ends the worker, so that the next text starts a new one.
    render(<MarkdownText text={'**never** done'} look="chat" />);
    await advance(FORMAT_TIME_LIMIT_MS + 50);
    FakeWorker.loading = 3 * FORMAT_TIME_LIMIT_MS;
    render(<MarkdownText text={'a *late* start'} look="chat" />);
    await advance(FakeWorker.loading + 50);
    expect(screen.getByText('late').tagName).toBe('EM');
    expect(FakeWorker.started.at(-1)?.terminated).toBe(false);
  });

  it('formats a quick text without ever showing it plain', async () => {
    FakeWorker.delay = () => 0;
    render(<MarkdownText text={'a *quick* one'} look="summary" />);
    await advance(50);
    expect(screen.getByText('quick').tagName).toBe('EM');
    expect(screen.queryByText('a *quick* one')).toBeNull();
  });
});

describe('long texts and tables', () => {
  it('formats only the first part of a long text; the rest is plain text on request', () => {
    const paragraph = `${'word '.repeat(199)}**end**\n\n`;
    const text = paragraph.repeat(Math.ceil((FORMATTED_LIMIT * 1.5) / paragraph.length));
    const { container } = render(<MarkdownText text={text} look="chat" />);
    const shown = container.querySelectorAll('strong').length;
    expect(shown).toBeGreaterThan(0);
    expect(shown * paragraph.length).toBeLessThanOrEqual(FORMATTED_LIMIT);
    expect(container.textContent).not.toContain('**end**');

    fireEvent.click(screen.getByRole('button', { name: 'Show the full answer' }));
    expect(container.textContent).toContain('**end**');
    // Nothing is lost: every paragraph is there, formatted or plain.
    const ends = container.querySelectorAll('strong').length;
    expect(ends + container.textContent!.split('**end**').length - 1).toBe(
      text.split('**end**').length - 1,
    );
  });

  it('draws a long table a window of rows at a time', () => {
    const rows = Array.from({ length: 250 }, (_, i) => `| ${i} | row ${i} |`).join('\n');
    const { container } = render(
      <MarkdownText text={`| n | name |\n|---|---|\n${rows}`} look="summary" />,
    );
    const bodyRows = () => container.querySelectorAll('tbody tr').length;
    expect(bodyRows()).toBe(TABLE_ROW_WINDOW);
    fireEvent.click(screen.getByRole('button', { name: 'Show 100 more rows of 150' }));
    expect(bodyRows()).toBe(2 * TABLE_ROW_WINDOW);
    fireEvent.click(screen.getByRole('button', { name: 'Show 50 more rows of 50' }));
    expect(bodyRows()).toBe(250);
    expect(screen.queryByRole('button', { name: /more rows/ })).toBeNull();
    expect(container.querySelector('thead th')).toHaveTextContent('n');
  });
});

describe('the limits', () => {
  it.each([
    ['a few quotes stay', '> > a', '> > a'],
    ['deep quotes are cut', '> '.repeat(40) + 'a', '>'.repeat(QUOTE_DEPTH_LIMIT) + ' a'],
    ['deep indentation is cut', ' '.repeat(200) + '- a', ' '.repeat(INDENT_LIMIT) + '- a'],
    ['tabs count to their stop', '\t'.repeat(20) + 'a', ' '.repeat(INDENT_LIMIT) + 'a'],
    ['other lines are untouched', 'a > b\n  - c', 'a > b\n  - c'],
  ])('%s', (_, text, limited) => {
    expect(limitNesting(text)).toBe(limited);
  });

  it.each([
    ['short', 'abc', 100, 'abc'],
    ['at a paragraph break', `${'a'.repeat(60)}\n\n${'b'.repeat(60)}`, 100, 'a'.repeat(60)],
    ['at a line break without one', `${'a'.repeat(60)}\n${'b'.repeat(60)}`, 100, 'a'.repeat(60)],
    ['at the limit without breaks', 'a'.repeat(150), 100, 'a'.repeat(100)],
  ])('splits a text %s', (_, text, limit, formatted) => {
    const split = splitAtLimit(text, limit);
    expect(split.formatted).toBe(formatted);
    expect(split.formatted + split.rest).toBe(text);
  });

  // The shapes that held the page for minutes, cut to a size a unit test parses quickly.
  it.each([
    ['quotes', '> '.repeat(5000) + 'x'],
    [
      'a nested list',
      Array.from({ length: 100 }, (_, i) => `${' '.repeat(2 * i)}- item`).join('\n'),
    ],
    ['nested emphasis', '*a '.repeat(300) + 'x' + ' a*'.repeat(300)],
    ['nested links', '[a '.repeat(300) + 'x' + '](b)'.repeat(300)],
  ])(
    'keeps %s within the element depth limit',
    (_, text) => {
      expect(depth(markdownTree(text))).toBeLessThanOrEqual(ELEMENT_DEPTH_LIMIT);
    },
    // Parsing takes seconds on a busy machine.
    60_000,
  );
});
