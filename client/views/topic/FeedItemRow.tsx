// One update of the aggregated feed: time, headline, summary, its sources and tags, and its star.
// An unread item's headline is bold and marked with a dot; a read one's is of normal weight.

import { memo } from 'react';
import type { FeedItem } from '../../core/records';
import { Glyph } from '../shared/Glyph';
import { SourceFavicon } from '../shared/SourceFavicon';
import { TagChip } from '../shared/TagChip';
import { displayDomain } from '../shared/displayDomain';

// External links open in a new browser window, which the desktop shell hands to the system
// browser; the opened page learns nothing about this one.
const external = { target: '_blank', rel: 'noopener noreferrer' } as const;

// A row stays as drawn while its item is the same: choosing a source or showing older updates
// draws only the rows that were not there.
export const FeedItemRow = memo(function FeedItemRow({
  item,
  itemKey,
  unread = false,
  starred = false,
  onStar,
  onOpened,
}: {
  item: FeedItem;
  /** How the item is known to the read and starred state. */
  itemKey?: string;
  unread?: boolean;
  starred?: boolean;
  onStar?: (item: FeedItem) => void;
  /** Told when the item's link is followed. */
  onOpened?: (item: FeedItem) => void;
}) {
  const sources = item.sources ?? [];
  const url = sources[0]?.url;
  const tags = item.tags ?? [];
  const opened = () => onOpened?.(item);
  return (
    <article
      data-feed-row=""
      data-key={itemKey}
      tabIndex={-1}
      className="group relative flex gap-4 border-b border-gray-100 py-4 outline-offset-0 last:border-b-0"
    >
      <div className="w-14 shrink-0 pt-0.5 font-mono text-xs text-gray-500">{item.time}</div>
      <div className="min-w-0 flex-1 pr-8">
        <h3 className={unread ? 'font-semibold text-gray-900' : 'font-normal text-gray-600'}>
          {unread && (
            <>
              <span
                aria-hidden="true"
                className="mr-1.5 inline-block size-2 rounded-full bg-blue-600 align-middle"
              />
              <span className="sr-only">Unread: </span>
            </>
          )}
          {url ? (
            <a
              href={url}
              {...external}
              data-title-link=""
              onClick={opened}
              onAuxClick={opened}
              className="transition-colors group-hover:text-blue-600"
            >
              {item.title}
            </a>
          ) : (
            item.title
          )}
        </h3>
        <p className="mt-1 line-clamp-2 text-sm text-gray-600">{item.summary}</p>
        <div className="mt-2 flex flex-wrap items-center gap-x-3 gap-y-1 text-xs text-gray-500">
          {sources.length > 0 ? (
            sources.map((source, index) => {
              const domain = source.domain || displayDomain(source.url);
              return (
                <a
                  key={index}
                  href={source.url}
                  {...external}
                  onClick={opened}
                  onAuxClick={opened}
                  className="flex items-center gap-1 transition-colors hover:text-blue-600"
                >
                  <SourceFavicon domain={domain} size={12} />
                  {domain}
                </a>
              );
            })
          ) : (
            <span className="flex items-center gap-1">
              <Glyph name="link" className="text-sm" />
              {item.source}
            </span>
          )}
          {tags.length > 0 && (
            <>
              <span aria-hidden="true">•</span>
              {tags.map((tag, index) => (
                <TagChip key={index} label={tag.label} color={tag.color} fallback="none" />
              ))}
            </>
          )}
        </div>
      </div>
      {onStar && (
        <button
          type="button"
          aria-label="Star item"
          aria-pressed={starred}
          title={starred ? 'Unstar' : 'Star'}
          onClick={() => onStar(item)}
          className={`absolute top-3 right-0 flex size-8 items-center justify-center rounded-full transition-colors hover:bg-gray-100 ${starred ? 'text-amber-600' : 'text-gray-400 hover:text-gray-700'}`}
        >
          <Glyph name="star" className={`text-lg ${starred ? 'glyph-filled' : ''}`} />
        </button>
      )}
    </article>
  );
});
