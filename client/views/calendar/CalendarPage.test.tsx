// The calendar page: one load per opening, events on their days, the "+N more" line, month
// navigation without reloading, the upcoming list, and a failed or empty load.

import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CalendarEvent } from '../../core/records';
import { useAuth } from '../../core/session';
import { captureConsole, renderView } from '../../test/render';
import { CalendarPage } from './CalendarPage';

const event = (time: string, title: string, tags: CalendarEvent['tags'] = []): CalendarEvent => ({
  time,
  title,
  topic_name: 'Macro',
  tags,
});

// Delivered in this order, which is not the order of the dates.
const events: CalendarEvent[] = [
  event('2026-04-02', 'Next month'),
  event('2026-03-05 14:00', 'Rate decision', [{ label: 'Rates', color: 'purple' }]),
  event('2026-03-05', 'CPI release'),
  event('2026-03-05 16:00', 'Press conference'),
  event('2026-03-05 18:00', 'Fourth'),
  event('2026-03-05 20:00', 'Fifth'),
  // A colour outside the four known ones: the wire may bring others.
  event('2026-03-17', 'Odd tag', [{ label: 'Odd', color: 'orange' as 'gray' }]),
];

function openCalendar(answer: () => Promise<Response>) {
  const fetch = vi.fn(answer);
  vi.stubGlobal('fetch', fetch);
  const view = renderView(<CalendarPage />);
  return { ...view, fetch };
}

const json = (body: unknown) => async () => new Response(JSON.stringify(body));
const day = (container: HTMLElement, key: string) =>
  container.querySelector<HTMLElement>(`[data-day="${key}"]`)!;
const title = () => screen.getByRole('heading', { level: 2 });

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(2026, 2, 17, 9, 30));
});

afterEach(() => {
  vi.useRealTimers();
});

describe('CalendarPage', () => {
  it('shows the loading text, then the events on their days', async () => {
    const { container, fetch } = openCalendar(json(events));
    expect(screen.getByText('Loading events...')).toBeInTheDocument();
    await screen.findByText('Rate decision', { selector: '[title] p' });

    expect(title()).toHaveTextContent('March 2026');
    expect(container.querySelectorAll('[data-testid="leading-cell"]')).toHaveLength(0);
    expect(container.querySelectorAll('[data-day]')).toHaveLength(31);

    const fifth = day(container, '2026-03-05');
    expect(
      within(fifth)
        .getAllByTitle(/^Macro: /)
        .map((box) => box.title),
    ).toEqual(['Macro: Rate decision', 'Macro: CPI release', 'Macro: Press conference']);
    expect(within(fifth).getByText('+2 more')).toBeInTheDocument();

    const today = day(container, '2026-03-17');
    expect(today.querySelector('[aria-current="date"]')).toHaveTextContent('17');
    expect(container.querySelectorAll('[aria-current="date"]')).toHaveLength(1);
    expect(fetch).toHaveBeenCalledExactlyOnceWith('/api/calendar/events', expect.anything());
  });

  it('moves between months without a new request and back to today', async () => {
    const user = userEvent.setup();
    const { container, fetch } = openCalendar(json(events));
    await screen.findByText('+2 more');

    await user.click(screen.getByRole('button', { name: 'Next month' }));
    expect(title()).toHaveTextContent('April 2026');
    expect(container.querySelectorAll('[data-testid="leading-cell"]')).toHaveLength(3);
    expect(within(day(container, '2026-04-02')).getByText('Next month')).toBeInTheDocument();
    expect(container.querySelector('[aria-current="date"]')).toBeNull();

    await user.click(screen.getByRole('button', { name: 'Previous month' }));
    await user.click(screen.getByRole('button', { name: 'Previous month' }));
    expect(title()).toHaveTextContent('February 2026');
    await user.click(screen.getByRole('button', { name: 'Today' }));
    expect(title()).toHaveTextContent('March 2026');
    expect(screen.getByText('+2 more')).toBeInTheDocument();
    expect(fetch).toHaveBeenCalledTimes(1);
  });

  it('lists the first five events as delivered, dated up to the first blank', async () => {
    openCalendar(json(events));
    const card = (await screen.findByText('Upcoming Events from Your Topics')).closest('section')!;
    const rows = within(card).getAllByRole('listitem');
    expect(rows.map((row) => row.querySelector('.font-mono')!.textContent)).toEqual([
      '2026-04-02',
      '2026-03-05',
      '2026-03-05',
      '2026-03-05',
      '2026-03-05',
    ]);
    expect(rows.map((row) => within(row).getAllByText(/./)[1].textContent)).toEqual([
      'Next month',
      'Rate decision',
      'CPI release',
      'Press conference',
      'Fourth',
    ]);
    expect(within(rows[1]).getByText('Rates').className).toContain('text-[10px]');
  });

  it('gives an unknown tag colour the gray chip', async () => {
    openCalendar(json([events[6]]));
    const chip = await screen.findByText('Odd');
    expect(chip.className).toContain('bg-[#f3f4f6]');
  });

  it.each([
    ['a refused load', async () => new Response('{"detail":"no"}', { status: 500 }), 1],
    ['a network failure', async () => Promise.reject(new TypeError('Failed to fetch')), 1],
    ['an empty list', json([]), 0],
  ])('after %s shows the grid without events and no upcoming card', async (_, answer, logged) => {
    const lines = captureConsole();
    const { container } = openCalendar(answer);
    await waitFor(() => expect(container.querySelectorAll('[data-day]')).toHaveLength(31));
    expect(screen.queryByText('Loading events...')).not.toBeInTheDocument();
    expect(screen.queryByText('Upcoming Events from Your Topics')).not.toBeInTheDocument();
    expect(container.querySelectorAll('[data-day] [title]')).toHaveLength(0);
    expect(lines).toHaveLength(logged);
  });
});

describe('CalendarPage below 768 pixels', () => {
  beforeEach(() => {
    vi.stubGlobal('matchMedia', (query: string) => ({
      matches: false,
      media: query,
      addEventListener: () => {},
      removeEventListener: () => {},
    }));
  });

  const dayButton = (name: string) => screen.getByRole('button', { name });
  const listed = () =>
    within(screen.getByRole('region', { name: /^Events on / }))
      .queryAllByRole('listitem')
      .map((item) => item.textContent);

  it("marks each day's events with dots and lists the chosen day's events in full", async () => {
    const user = userEvent.setup();
    openCalendar(json(events));
    // Today is chosen first.
    await screen.findByRole('region', { name: 'Events on Tuesday, March 17' });
    expect(dayButton('17, 1 event')).toHaveAttribute('aria-pressed', 'true');
    expect(listed()).toEqual(['Odd tagMacroOdd']);

    // Five events: three dots, and no title in the grid.
    const fifth = dayButton('5, 5 events');
    expect(fifth.querySelectorAll('[aria-hidden] > span')).toHaveLength(3);
    expect(within(fifth).queryByText('Rate decision')).not.toBeInTheDocument();
    await user.click(fifth);
    expect(fifth).toHaveAttribute('aria-pressed', 'true');
    expect(dayButton('17, 1 event')).toHaveAttribute('aria-pressed', 'false');
    expect(listed()).toEqual([
      'Rate decisionMacro · 14:00Rates',
      'CPI releaseMacro',
      'Press conferenceMacro · 16:00',
      'FourthMacro · 18:00',
      'FifthMacro · 20:00',
    ]);

    await user.click(dayButton('6, no events'));
    expect(screen.getByText('No events on this day.')).toBeInTheDocument();
  });

  it("chooses the month's first day in another month, and today again on the way back", async () => {
    const user = userEvent.setup();
    openCalendar(json(events));
    await screen.findByRole('region', { name: 'Events on Tuesday, March 17' });
    await user.click(screen.getByRole('button', { name: 'Next month' }));
    expect(dayButton('1, no events')).toHaveAttribute('aria-pressed', 'true');
    await user.click(dayButton('2, 1 event'));
    expect(listed()).toEqual(['Next monthMacro']);
    await user.click(screen.getByRole('button', { name: 'Today' }));
    expect(dayButton('17, 1 event')).toHaveAttribute('aria-pressed', 'true');
  });
});

describe('CalendarPage and the session', () => {
  it('loads the events again when the user signs in', async () => {
    const fetch = vi.fn(async (url: string) =>
      url === '/api/calendar/events' ? new Response(JSON.stringify(events)) : Response.json({}),
    );
    vi.stubGlobal('fetch', fetch);
    renderView(
      <>
        <SignInButton />
        <CalendarPage />
      </>,
    );
    await waitFor(() => expect(fetch).toHaveBeenCalledTimes(1));
    fireEvent.click(screen.getByRole('button', { name: 'Test sign-in' }));
    await waitFor(() => expect(fetch).toHaveBeenCalledTimes(2));
    expect(fetch.mock.calls.map(([url]) => url)).toEqual([
      '/api/calendar/events',
      '/api/calendar/events',
    ]);
  });
});

function SignInButton() {
  const { login } = useAuth();
  return (
    <button type="button" onClick={() => login('tok', { name: 'Ada', email: 'a@example.com' })}>
      Test sign-in
    </button>
  );
}
