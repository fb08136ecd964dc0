// The agent's web searches as cards: the query, the results with their reading state, and how
// far the search has come.

import { useVirtualizer } from '@tanstack/react-virtual';
import { memo, useLayoutEffect, useRef, useState } from 'react';
import { Glyph } from '../shared/Glyph';
import { usePageScroller } from '../shared/page-scroller';
import { SourceFavicon } from '../shared/SourceFavicon';
import { displayDomain } from '../shared/displayDomain';
import type { SearchBlock } from './live-activity';
import { useGrowIn } from './useGrowIn';

/** "Reading 3 pages…"; one page is singular, and an unknown count is left out. */
export function readingText(urlsToCrawl: number | null | undefined) {
  return `Reading ${urlsToCrawl ?? ''} page${urlsToCrawl === 1 ? '' : 's'}…`;
}

function Footer({ block }: { block: SearchBlock }) {
  const spinner = (colour: string) => (
    <Glyph name="progress_activity" className={`animate-spin text-sm ${colour}`} />
  );
  switch (block.status) {
    case 'done':
      return (
        <>
          <Glyph name="check_circle" className="text-sm text-green-500" />
          <span>Done</span>
        </>
      );
    case 'crawling':
      return (
        <>
          {spinner('text-blue-400')}
          <span>{readingText(block.urlsToCrawl)}</span>
        </>
      );
    case 'found':
      return (
        <>
          {spinner('text-amber-400')}
          <span>Saving articles…</span>
        </>
      );
    default:
      return (
        <>
          {spinner('text-gray-400')}
          <span>Searching…</span>
        </>
      );
  }
}

// A stream of searches re-renders the page for every piece it reads; cards whose search did not
// change keep their block object and skip the render, or a long run costs each piece every card.
const SearchCard = memo(function SearchCard({
  block,
  index,
  onToggle,
}: {
  block: SearchBlock;
  index: number;
  onToggle: (index: number) => void;
}) {
  const { articles } = block;
  return (
    <div className="overflow-hidden rounded-xl border border-gray-200 bg-white">
      <button
        type="button"
        onClick={() => onToggle(index)}
        aria-expanded={block.expanded}
        className="flex w-full items-center gap-2 px-4 py-2.5 text-left text-sm text-gray-700 hover:bg-gray-50"
      >
        <Glyph name="travel_explore" className="text-lg text-blue-600" />
        <span className="font-medium">Searched the web</span>
        {articles.length > 0 && <span className="text-gray-500">{articles.length} results</span>}
        <Glyph name={block.expanded ? 'expand_less' : 'expand_more'} className="ml-auto text-lg" />
      </button>
      {block.expanded && (
        <div className="border-t border-gray-100 px-4 py-2.5 text-sm">
          <div className="flex items-center gap-2 text-gray-600">
            <Glyph name="search" className="text-base" />
            <span className="truncate italic">{block.query}</span>
          </div>
          {articles.length > 0 && (
            <ul className="mt-2 space-y-1.5">
              {articles.map((article, index) => {
                const domain = displayDomain(article.url) || article.source || '';
                const state = block.articleStatuses[article.url];
                return (
                  <li key={index} className="flex items-center gap-2">
                    <SourceFavicon domain={domain} size={16} fallbackClassName="text-blue-400" />
                    <span className="min-w-0 flex-1 truncate text-gray-800">
                      {article.title || domain}
                    </span>
                    <span className="shrink-0 text-xs text-gray-500">{domain}</span>
                    <span className="w-5 shrink-0 text-center">
                      {state === 'loading' && (
                        <Glyph
                          name="progress_activity"
                          className="animate-spin text-base text-blue-400"
                        />
                      )}
                      {state === 'done' && <span aria-label="Read">✅</span>}
                    </span>
                  </li>
                );
              })}
            </ul>
          )}
          <div className="mt-2 flex items-center gap-1.5 text-xs text-gray-500">
            <Footer block={block} />
          </div>
        </div>
      )}
    </div>
  );
});

/** New cards drawn per frame; each comes open with its results. */
const CARDS_PER_FRAME = 1;

// Rough heights of a card before it is measured: its header, and the details when open.
const estimateCard = (block: SearchBlock) =>
  block.expanded ? 110 + 26 * block.articles.length : 46;

/**
 * The cards of a research run, oldest first. A long run makes hundreds of cards, each open with
 * its results, so only the cards near the page's visible part are in the document; the rest are
 * room of their measured (or estimated) height, and the page scrolls as if all were there.
 */
export function SearchCards({
  blocks,
  onToggle,
}: {
  blocks: SearchBlock[];
  onToggle: (index: number) => void;
}) {
  const scroller = usePageScroller();
  const list = useRef<HTMLDivElement>(null);
  // Where the list starts in the page's scrolled content. What stands above it may change size
  // at any time (the status strip, a summary that loads), so it is read again whenever the page's
  // content changes size. The observer reports after the browser has laid the page out, so the
  // reading costs no layout of its own, where reading it after every render would lay the page
  // out once more each frame of a stream.
  const [top, setTop] = useState(0);
  const shown = blocks.length > 0;
  useLayoutEffect(() => {
    const element = list.current;
    if (!element || !scroller) return;
    const measure = () =>
      setTop(
        Math.round(
          element.getBoundingClientRect().top -
            scroller.getBoundingClientRect().top +
            scroller.scrollTop,
        ),
      );
    measure();
    if (typeof ResizeObserver === 'undefined') return; // a test's document lays nothing out
    const observer = new ResizeObserver(measure);
    for (const child of scroller.children) observer.observe(child);
    return () => observer.disconnect();
  }, [scroller, shown]);
  // eslint-disable-next-line react-hooks/incompatible-library -- no compiler memoises this view; the virtualizer is read during render only
  const virtualizer = useVirtualizer({
    count: blocks.length,
    getScrollElement: () => scroller,
    estimateSize: (index) => estimateCard(blocks[index]),
    scrollMargin: top,
    gap: 12,
    overscan: 1,
  });
  // A run's first cards come open with their results at once; the topmost are drawn first.
  const items = virtualizer.getVirtualItems();
  const drawn = useGrowIn(items.length, CARDS_PER_FRAME);
  if (blocks.length === 0) return null;
  return (
    <div ref={list} className="relative mb-8" style={{ height: virtualizer.getTotalSize() }}>
      {items.slice(0, drawn).map((item) => (
        <div
          key={item.key}
          ref={virtualizer.measureElement}
          data-index={item.index}
          className="absolute inset-x-0 top-0"
          style={{ transform: `translateY(${item.start - top}px)` }}
        >
          <SearchCard block={blocks[item.index]} index={item.index} onToggle={onToggle} />
        </div>
      ))}
    </div>
  );
}
