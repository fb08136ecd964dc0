// One update of the aggregated feed: time, headline, summary, and its sources and tags.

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
export const FeedItemRow = memo(function FeedItemRow({ item }: { item: FeedItem }) {
  const sources = item.sources ?? [];
  const url = sources[0]?.url;
  const tags = item.tags ?? [];
  return (
    <article className="group flex gap-4 border-b border-gray-100 py-4 last:border-b-0">
      <div className="w-14 shrink-0 pt-0.5 font-mono text-xs text-gray-500">{item.time}</div>
      <div className="min-w-0 flex-1">
        <h3 className="font-semibold text-gray-900">
          {url ? (
            <a href={url} {...external} className="transition-colors group-hover:text-blue-600">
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
    </article>
  );
});
