// The aggregated feed's source groups: every item filed under each site it rests on, so that the
// reader can narrow the feed to one source. The feed keeps the service's order throughout.

import type { FeedItem } from '../../core/records';
import { displayDomain } from '../shared/displayDomain';

export interface SourceGroup {
  /** The site's domain, the item's `source` label, or "Other"; also the chip's label. */
  key: string;
  items: FeedItem[];
}

/** The groups of `news`, largest first; groups of equal size keep the order of first sight. */
export function groupFeed(news: FeedItem[]): SourceGroup[] {
  const groups = new Map<string, FeedItem[]>();
  const file = (key: string, item: FeedItem) => {
    const items = groups.get(key);
    if (!items) groups.set(key, [item]);
    // Two sources of one item on the same site count once.
    else if (items.at(-1) !== item) items.push(item);
  };
  for (const item of news) {
    if (item.sources?.length) {
      for (const source of item.sources) file(source.domain || displayDomain(source.url), item);
    } else {
      file(item.source || 'Other', item);
    }
  }
  // Array.prototype.sort is stable, so equal counts keep their first-seen order.
  return [...groups]
    .map(([key, items]) => ({ key, items }))
    .sort((a, b) => b.items.length - a.items.length);
}

/** The items of the selected group, or every item when none is selected or it no longer exists. */
export function shownItems(news: FeedItem[], groups: SourceGroup[], selected: string | null) {
  return groups.find((group) => group.key === selected)?.items ?? news;
}
