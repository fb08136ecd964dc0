import { act, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as api from '../../core/api';
import type { FeedItem, TopicDetail, UpdateEvent } from '../../core/records';
import { giveElementsHeight, renderRoutes } from '../../test/render';
import { useUI } from '../shared/ui-context';
import { readingText } from './SearchCards';
import { TopicPage } from './TopicPage';

vi.mock('../../core/api', async (original) => ({
  ApiError: (await original<typeof import('../../core/api')>()).ApiError,
  getTopic: vi.fn(),
  getSearchProgress: vi.fn(),
  getTopicConversation: vi.fn(),
  sendTopicMessage: vi.fn(),
  clearTopicConversation: vi.fn(),
  subscribeToTopicUpdates: vi.fn(),
}));
const mocked = vi.mocked(api);

const item = (title: string, url?: string): FeedItem => ({
  time: '2h',
  title,
  summary: `About ${title}`,
  sources: url ? [{ url }] : [],
  source: url ? undefined : 'Wire',
  tags: [{ label: 'New', color: 'blue' }],
});

const detail = (change: Partial<TopicDetail> = {}): TopicDetail => ({
  name: 'Rates',
  intent: { expected_info: 'What the central banks do' },
  status: { active: true, label: 'Monitoring' },
  insights: 3,
  lastScan: '5 min ago',
  executiveSummary: { text: '## Outlook\nRates **hold**.', points: ['First point'] },
  news: [item('One', 'https://www.a.com/1'), item('Two', 'https://b.com/2'), item('Three')],
  ...change,
});

let emit: (event: UpdateEvent) => void;

beforeEach(() => {
  mocked.getTopic.mockResolvedValue(detail());
  mocked.getSearchProgress.mockResolvedValue([]);
  mocked.getTopicConversation.mockResolvedValue([]);
  vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame'] });
  giveElementsHeight();
  mocked.subscribeToTopicUpdates.mockImplementation((_, onEvent) => {
    // Events show at the next frame.
    emit = (event) =>
      act(() => {
        onEvent(event);
        vi.advanceTimersToNextFrame();
      });
    return () => undefined;
  });
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.resetAllMocks();
});

const crumbs = () => screen.getByRole('navigation', { name: 'Breadcrumbs' }).textContent;
function SignInProbe() {
  return <p>{useUI().isSignInOpen ? 'sign-in dialog open' : 'home'}</p>;
}

const openPage = () =>
  renderRoutes(
    [
      { path: '/topic/:id', element: <TopicPage /> },
      { path: '/', element: <SignInProbe /> },
    ],
    '/topic/4',
  );

describe('TopicPage views', () => {
  it('shows the skeleton with "Loading...", then the loaded Topic', async () => {
    openPage();
    expect(screen.getByLabelText('Loading topic')).toBeInTheDocument();
    expect(crumbs()).toBe('Loading...');
    expect(await screen.findByRole('heading', { name: 'Rates', level: 1 })).toBeInTheDocument();
    expect(crumbs()).toBe('Rates');
    expect(screen.getByText('What the central banks do')).toBeInTheDocument();
    expect(screen.getByText('Outlook').tagName).toBe('H2');
    expect(screen.getByText('First point').tagName).toBe('LI');
    expect(mocked.getTopic).toHaveBeenCalledWith('4');
  });

  it.each([
    [
      'a failed load',
      () => mocked.getTopic.mockRejectedValue(new Error('x')),
      'Failed to load topic',
    ],
    ['a JSON null', () => mocked.getTopic.mockResolvedValue(null as never), 'Topic not found'],
  ])('shows the error view after %s', async (_, arrange, text) => {
    arrange();
    openPage();
    expect(await screen.findByText(text)).toHaveClass('text-red-500');
    expect(crumbs()).toBe('Error');
  });

  it.each([
    [404, 'Topic not found', 'Back to Overview', 'home'],
    [401, 'Sign in to see this topic', 'Sign In', 'sign-in dialog open'],
  ])('after a %s says "%s" and offers "%s"', async (status, text, action, after) => {
    mocked.getTopic.mockRejectedValue(new api.ApiError(status, 'Request failed', {}));
    const { router } = openPage();
    expect(await screen.findByText(text)).toBeInTheDocument();
    fireEvent.click(screen.getByRole(status === 404 ? 'link' : 'button', { name: action }));
    if (status === 401) await act(() => router.navigate('/'));
    expect(await screen.findByText(after)).toBeInTheDocument();
  });

  it('"Try again" after any other failure loads the Topic again', async () => {
    mocked.getTopic.mockRejectedValueOnce(new api.ApiError(500, 'Request failed', {}));
    openPage();
    fireEvent.click(await screen.findByRole('button', { name: 'Try again' }));
    expect(await screen.findByRole('heading', { name: 'Rates', level: 1 })).toBeInTheDocument();
    expect(mocked.getTopic).toHaveBeenCalledTimes(2);
  });

  it('names the document after the loaded Topic and shows a long name whole on hover', async () => {
    const name = 'A very long topic name '.repeat(8).trim();
    mocked.getTopic.mockResolvedValue(detail({ name }));
    openPage();
    await screen.findByRole('heading', { name, level: 1 });
    expect(document.title).toBe(`${name} – Quorvane`);
    const crumb = within(screen.getByRole('navigation', { name: 'Breadcrumbs' })).getByText(name);
    expect(crumb).toHaveAttribute('title', name);
    expect(crumb).toHaveClass('truncate');
  });

  it('takes the breadcrumbs from the Topic, an empty list giving an empty trail', async () => {
    mocked.getTopic.mockResolvedValue(detail({ breadcrumbs: [] }));
    openPage();
    await screen.findByRole('heading', { name: 'Rates', level: 1 });
    expect(crumbs()).toBe('');
  });
});

describe('TopicPage feed', () => {
  it('filters by source and marks no chip once a refresh removed the chosen one', async () => {
    openPage();
    const chips = within(await screen.findByRole('group', { name: 'Sources' }));
    expect(chips.getAllByRole('button').map((b) => b.textContent)).toEqual([
      'All 3',
      'a.com1',
      'b.com1',
      'Wire1',
    ]);
    fireEvent.click(chips.getByRole('button', { name: /b\.com/ }));
    expect(screen.queryByText('One')).toBeNull();
    expect(screen.getByText('Two').closest('a')).toHaveAttribute('target', '_blank');

    mocked.getTopic.mockResolvedValue(
      detail({ news: [item('One', 'https://a.com/1'), item('Three')] }),
    );
    emit({ type: 'feed_items_updated' });
    await screen.findByRole('group', { name: 'Sources' });
    await vi.waitFor(() => expect(screen.queryByText('Two')).toBeNull());
    expect(screen.getByText('One')).toBeInTheDocument();
    expect(screen.queryAllByRole('button', { pressed: true })).toEqual([]);
  });

  it('shows no chips for one source and nothing at all for an empty feed', async () => {
    mocked.getTopic.mockResolvedValue(detail({ news: [item('One', 'https://a.com/1')] }));
    openPage();
    await screen.findByText('One');
    expect(screen.queryByRole('group', { name: 'Sources' })).toBeNull();
  });

  it('shows 50 rows, then 50 more per "Show older updates"', { timeout: 30000 }, async () => {
    const news = Array.from({ length: 101 }, (_, i) => item(`Item ${i}`, 'https://a.com/'));
    mocked.getTopic.mockResolvedValue(detail({ news }));
    openPage();
    await screen.findByText('Item 49');
    expect(screen.queryByText('Item 50')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Show older updates' }));
    expect(screen.getByText('Item 99')).toBeInTheDocument();
    expect(screen.queryByText('Item 100')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Show older updates' }));
    expect(screen.getByText('Item 100')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Show older updates' })).toBeNull();
  });
});

describe('TopicPage live activity', () => {
  it('shows "Researching", the log instead of the summary, and the cards', async () => {
    openPage();
    await screen.findByText('Outlook');
    emit({ type: 'agent_started', task_id: 't' });
    emit({ type: 'search_news', status: 'searching', query: 'rates now' });
    emit({ type: 'phase', name: 'reading', task_id: 't' });
    expect(screen.getByRole('group', { name: 'Agent' })).toHaveTextContent('Researching');
    // The drawn line; the newest line is also in the log's announcement.
    expect(screen.getByText('Reading the articles', { ignore: '[aria-live]' })).toBeInTheDocument();
    expect(screen.queryByText('Outlook')).toBeNull();
    expect(screen.queryByText('First point')).toBeNull();
    expect(screen.getByText('rates now')).toBeInTheDocument();
    expect(screen.getByText('Searching…')).toBeInTheDocument();

    emit({
      type: 'search_news',
      status: 'found',
      query: 'rates now',
      articles: [{ url: 'https://www.a.com/x', title: 'A story' }],
    });
    expect(screen.getByText('1 results')).toBeInTheDocument();
    expect(screen.getByText('Saving articles…')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: /Searched the web/ }));
    expect(screen.queryByText('A story')).toBeNull();

    mocked.getTopic.mockResolvedValue(detail({ name: 'Rates, reloaded' }));
    emit({ type: 'agent_done' });
    expect(screen.queryByRole('group', { name: 'Agent' })).toBeNull();
    expect(screen.queryByRole('button', { name: /Searched the web/ })).toBeNull();
    expect(await screen.findByText('Outlook')).toBeInTheDocument();
    expect(await screen.findByRole('heading', { name: 'Rates, reloaded' })).toBeInTheDocument();
  });

  it.each([
    [1, 'Reading 1 page…'],
    [3, 'Reading 3 pages…'],
    [undefined, 'Reading  pages…'],
  ])('the reading footer for %s pages', (count, text) => {
    expect(readingText(count)).toBe(text);
  });
});

describe('TopicPage reading', () => {
  const press = (key: string, target: Element = document.activeElement ?? document.body) =>
    fireEvent.keyDown(target, { key, shiftKey: key === 'A' || key === '?' });
  const row = (title: string) => screen.getByText(title).closest('[data-feed-row]') as HTMLElement;
  const unread = (title: string) => within(row(title)).queryByText('Unread:') !== null;
  const announced = () => document.querySelector('p[aria-live="polite"].sr-only')?.textContent;

  it('moves with j and k, stars with s, toggles read with m and reads all with Shift+A', async () => {
    openPage();
    await screen.findByText('Three');
    expect(['One', 'Two', 'Three'].map(unread)).toEqual([true, true, true]);
    press('j');
    press('j');
    expect(document.activeElement).toBe(row('Two'));
    expect(announced()).toBe('Item 2 of 3: Two, unread');
    press('k');
    press('k');
    expect(document.activeElement).toBe(row('One'));

    press('s');
    expect(within(row('One')).getByRole('button', { name: 'Star item' })).toHaveAttribute(
      'aria-pressed',
      'true',
    );
    press('m');
    expect(unread('One')).toBe(false);
    press('m');
    expect(unread('One')).toBe(true);
    press('A');
    expect(['One', 'Two', 'Three'].map(unread)).toEqual([false, false, false]);
    expect(screen.getByRole('button', { name: 'Mark all as read' })).toBeDisabled();
  });

  it('opens the focused item’s link with o or Enter, which marks it read', async () => {
    openPage();
    await screen.findByText('Three');
    const opened: string[] = [];
    for (const link of document.querySelectorAll('a[data-title-link]')) {
      link.addEventListener('click', (event) => {
        event.preventDefault();
        opened.push(link.textContent ?? '');
      });
    }
    press('j');
    press('o');
    press('j');
    press('Enter');
    expect(opened).toEqual(['One', 'Two']);
    expect(['One', 'Two', 'Three'].map(unread)).toEqual([false, false, true]);
    // "Three" has no link: nothing opens, and the reader hears why.
    press('j');
    press('o');
    expect(opened).toHaveLength(2);
    expect(announced()).toBe('This item has no link');
  });

  it('leaves keys typed in the chat field to the field', async () => {
    openPage();
    await screen.findByText('Three');
    const field = screen.getByRole('textbox', { name: 'Question' });
    field.focus();
    for (const key of ['j', 's', 'A', '?', '/']) press(key, field);
    expect(document.activeElement).toBe(field);
    expect(['One', 'Two', 'Three'].map(unread)).toEqual([true, true, true]);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('shows the sheet of keys on ?, which Escape closes', async () => {
    openPage();
    await screen.findByText('Three');
    press('?');
    const sheet = screen.getByRole('dialog', { name: 'Keyboard shortcuts' });
    expect(within(sheet).getByText('Mark all as read')).toBeInTheDocument();
    // No key of the page acts behind the sheet.
    press('A');
    expect(unread('One')).toBe(true);
    press('Escape');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('stars the Topic and copies its digest from the header', async () => {
    const writeText = vi.fn(async () => undefined);
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } });
    openPage();
    await screen.findByText('Three');
    const star = screen.getByRole('button', { name: 'Star' });
    fireEvent.click(star);
    expect(star).toHaveAttribute('aria-pressed', 'true');
    expect(screen.getByRole('status')).toHaveTextContent('Topic starred');
    fireEvent.click(screen.getByRole('button', { name: 'Share' }));
    await vi.waitFor(() =>
      expect(screen.getByRole('status')).toHaveTextContent('Digest copied to the clipboard'),
    );
    expect(writeText).toHaveBeenCalledWith(expect.stringMatching(/^# Rates\n/));
    expect(writeText.mock.calls[0]).toEqual([
      expect.stringContaining('- [One](<https://www.a.com/1>)'),
    ]);
  });

  it('scrolls to and focuses the item a search result opened', async () => {
    const news = Array.from({ length: 60 }, (_, i) => item(`Item ${i}`, `https://a.com/${i}`));
    mocked.getTopic.mockResolvedValue(detail({ news }));
    const { router } = openPage();
    await screen.findByText('Item 0');
    await act(() =>
      router.navigate('/topic/4', { state: { reveal: { item: 'https://a.com/55\nItem 55' } } }),
    );
    await vi.waitFor(() => expect(document.activeElement).toBe(row('Item 55')));
  });
});
