import { describe, expect, it } from 'vitest';
import type { FeedItem, SourceRef } from '../../core/records';
import { groupFeed, shownItems } from './feed-groups';

const item = (title: string, sources?: SourceRef[] | null, source?: string): FeedItem => ({
  time: '1h',
  title,
  summary: '',
  sources,
  source,
  tags: [],
});

const summary = (news: FeedItem[]) =>
  groupFeed(news).map(({ key, items }) => [key, items.map((i) => i.title)]);

describe('groupFeed', () => {
  it.each([
    [
      'two sources on two domains: the item is in both groups',
      [item('a', [{ url: 'https://www.one.com/x' }, { url: 'https://two.org/y', domain: 'Two' }])],
      [
        ['one.com', ['a']],
        ['Two', ['a']],
      ],
    ],
    [
      'two sources on one domain: the item counts once',
      [item('a', [{ url: 'https://one.com/x' }, { url: 'https://www.one.com/y' }]), item('b', [])],
      [
        ['one.com', ['a']],
        ['Other', ['b']],
      ],
    ],
    [
      'no sources, with and without a source label',
      [item('a', null, 'Wire'), item('b'), item('c', [], 'Wire')],
      [
        ['Wire', ['a', 'c']],
        ['Other', ['b']],
      ],
    ],
    [
      'an unparsable url without domain is its own label',
      [item('a', [{ url: 'not a url' }])],
      [['not a url', ['a']]],
    ],
    [
      'larger groups first, equal ones in order of first sight',
      [
        item('a', [{ url: 'https://x.com/' }]),
        item('b', [{ url: 'https://y.com/' }]),
        item('c', [{ url: 'https://z.com/' }]),
        item('d', [{ url: 'https://z.com/' }, { url: 'https://y.com/' }]),
      ],
      [
        ['y.com', ['b', 'd']],
        ['z.com', ['c', 'd']],
        ['x.com', ['a']],
      ],
    ],
    ['an empty feed', [], []],
  ])('%s', (_, news, expected) => {
    expect(summary(news)).toEqual(expected);
  });
});

describe('shownItems', () => {
  const news = [item('a', [{ url: 'https://x.com/' }]), item('b', [{ url: 'https://y.com/' }])];

  it('shows the selected group, or everything without a selection', () => {
    const groups = groupFeed(news);
    expect(shownItems(news, groups, 'y.com').map((i) => i.title)).toEqual(['b']);
    expect(shownItems(news, groups, null)).toBe(news);
  });

  it('shows everything after a refresh removed the selected group', () => {
    const refreshed = [item('c', [{ url: 'https://x.com/2' }]), ...news.slice(0, 1)];
    expect(shownItems(refreshed, groupFeed(refreshed), 'y.com')).toBe(refreshed);
  });
});
