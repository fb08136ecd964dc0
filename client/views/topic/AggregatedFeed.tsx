// The aggregated feed: filter chips by source (when there are two sources or more) and the rows
// of the chosen source, 50 at a time.

import { memo, useMemo, useState, type ReactNode } from 'react';
import type { FeedItem } from '../../core/records';
import { SourceFavicon } from '../shared/SourceFavicon';
import { groupFeed, shownItems } from './feed-groups';
import { FeedItemRow } from './FeedItemRow';
import { SectionHeading } from './SectionHeading';

/** How many rows the feed shows at first and adds with each "Show older updates". */
export const FEED_PAGE = 50;

function Chip({
  selected,
  onClick,
  children,
}: {
  selected: boolean;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      aria-pressed={selected}
      onClick={onClick}
      className={`flex items-center gap-1.5 rounded-full border px-3 py-1 text-xs font-medium transition-colors ${
        selected
          ? 'border-gray-900 bg-gray-900 text-white'
          : 'border-gray-200 bg-white text-gray-700 hover:bg-gray-50'
      }`}
    >
      {children}
    </button>
  );
}

// The page draws again on every event of the agent's stream; the feed only when its items change.
export const AggregatedFeed = memo(function AggregatedFeed({ news }: { news: FeedItem[] }) {
  // The selection outlives a refresh of the feed; a group that a refresh removed selects nothing.
  const [selected, setSelected] = useState<string | null>(null);
  const [limit, setLimit] = useState(FEED_PAGE);
  const groups = useMemo(() => groupFeed(news), [news]);
  // Rows keep their identity (and a favicon its fallback) while the filter changes.
  const position = useMemo(() => new Map(news.map((item, index) => [item, index])), [news]);
  const items = shownItems(news, groups, selected);
  return (
    <section className="mb-10">
      <SectionHeading glyph="feed">Aggregated Feed</SectionHeading>
      {groups.length >= 2 && (
        <div className="mb-2 flex flex-wrap gap-2" role="group" aria-label="Sources">
          <Chip selected={selected === null} onClick={() => setSelected(null)}>
            All <span className="opacity-60">{news.length}</span>
          </Chip>
          {groups.map(({ key, items: grouped }) => (
            <Chip
              key={key}
              selected={selected === key}
              onClick={() => setSelected(selected === key ? null : key)}
            >
              <SourceFavicon domain={key} size={12} />
              <span className="max-w-[120px] truncate">{key}</span>
              <span className="opacity-60">{grouped.length}</span>
            </Chip>
          ))}
        </div>
      )}
      <div>
        {items.slice(0, limit).map((item) => (
          <FeedItemRow key={position.get(item)} item={item} />
        ))}
      </div>
      {items.length > limit && (
        <div className="mt-2 border-t border-gray-100 pt-4 text-center">
          <button
            type="button"
            onClick={() => setLimit(limit + FEED_PAGE)}
            className="rounded-full px-4 py-1.5 text-sm font-medium text-gray-500 transition-colors hover:bg-gray-50 hover:text-gray-900"
          >
            Show older updates
          </button>
        </div>
      )}
    </section>
  );
});
