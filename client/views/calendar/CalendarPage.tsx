// The calendar page at "/calendar": the events that the service gathered from all of the user's
// Topics, on a month grid and, below it, as a short upcoming list. Events are read once per
// opening and again when the session changes (a sign-in brings the user's events); moving
// between months only changes what is shown. Below 768 pixels a cell has no room for titles: it
// shows a day's events as dots, and the chosen day's events are listed under the grid.

import { useEffect, useState } from 'react';
import { getCalendarEvents } from '../../core/api';
import { onRecovered } from '../../core/connectivity';
import { useAuth } from '../../core/session';
import { storedToken } from '../../core/storage';
import type { CalendarEvent } from '../../core/records';
import { Glyph } from '../shared/Glyph';
import { PageLayout } from '../shared/PageLayout';
import { TagChip } from '../shared/TagChip';
import { useIsWide } from '../shared/useIsWide';
import {
  addMonths,
  eventsOn,
  listedDate,
  listedTime,
  monthGrid,
  WEEKDAYS,
  type DayCell,
} from './month';

const SHOWN_PER_DAY = 3;
// Thin lines between cells; the last column has none on its right, and nothing follows the last
// day, so the lines stop there.
const cellLines = 'border-r border-b border-gray-200 [&:nth-child(7n)]:border-r-0';

export function CalendarPage() {
  const [shownMonth, setShownMonth] = useState(() => new Date());
  const [events, setEvents] = useState<CalendarEvent[]>([]);
  const [loading, setLoading] = useState(true);
  // The day whose events the narrow layout lists; today, or the month's first day, until chosen.
  const [chosenDay, setChosenDay] = useState<string | null>(null);
  const wide = useIsWide();
  const { token, isLoading } = useAuth();
  // While the start-up check runs, the stored session is the one to load for: the check's
  // confirmation of it is no change of session and loads nothing again.
  const session = isLoading ? storedToken() : token;

  useEffect(() => {
    let current = true;
    const load = () =>
      getCalendarEvents()
        .then((loaded) => current && setEvents(loaded))
        .catch((error: unknown) => console.error('Failed to load calendar events:', error))
        .finally(() => current && setLoading(false));
    void load();
    // Back from a time without the service: fresh events replace the kept copy.
    const stop = onRecovered(() => void load());
    // A load for the session before is no longer the user's.
    return () => {
      current = false;
      stop();
    };
  }, [session]);

  const grid = monthGrid(shownMonth, new Date());
  const selected =
    grid.days.find((cell) => cell.key === chosenDay) ??
    grid.days.find((cell) => cell.isToday) ??
    grid.days[0];
  const circleButton =
    'flex size-8 items-center justify-center rounded-full text-gray-600 transition-colors hover:bg-gray-100';

  return (
    <PageLayout
      maxWidth="full"
      headerProps={{ breadcrumbs: ['Calendar'], showShare: false, border: 'light' }}
    >
      <section className="overflow-hidden rounded-xl border border-gray-200 bg-white shadow-sm">
        <div className="flex items-center gap-2 border-b border-gray-200 px-4 py-4 md:gap-3 md:px-6">
          <h2 className="text-base font-semibold whitespace-nowrap text-gray-900 md:text-xl">
            {grid.title}
          </h2>
          <button
            type="button"
            onClick={() => setShownMonth(new Date())}
            className="rounded-full bg-blue-50 px-3 py-1 text-sm font-medium text-blue-600 transition-colors hover:bg-blue-100"
          >
            Today
          </button>
          <div className="ml-auto flex md:gap-1">
            <button
              type="button"
              aria-label="Previous month"
              onClick={() => setShownMonth((shown) => addMonths(shown, -1))}
              className={circleButton}
            >
              <Glyph name="chevron_left" className="text-xl" />
            </button>
            <button
              type="button"
              aria-label="Next month"
              onClick={() => setShownMonth((shown) => addMonths(shown, 1))}
              className={circleButton}
            >
              <Glyph name="chevron_right" className="text-xl" />
            </button>
          </div>
        </div>
        <div className="grid grid-cols-7 border-b border-gray-200 bg-white">
          {WEEKDAYS.map((name) => (
            <div key={name} className="py-2 text-center text-xs font-semibold text-gray-500">
              {name}
            </div>
          ))}
        </div>
        {loading ? (
          <div className="flex h-96 items-center justify-center text-gray-500">
            Loading events...
          </div>
        ) : (
          <div className="-mb-px grid grid-cols-7">
            {Array.from({ length: grid.leading }, (_, i) => (
              <div
                key={`lead-${i}`}
                data-testid="leading-cell"
                className={`${cellLines} ${wide ? 'min-h-30' : 'min-h-12'} bg-gray-50`}
              />
            ))}
            {grid.days.map((cell) =>
              wide ? (
                <DayView key={cell.key} cell={cell} events={eventsOn(events, cell.key)} />
              ) : (
                <DayButton
                  key={cell.key}
                  cell={cell}
                  count={eventsOn(events, cell.key).length}
                  selected={cell.key === selected.key}
                  onSelect={() => setChosenDay(cell.key)}
                />
              ),
            )}
          </div>
        )}
      </section>
      {!wide && !loading && (
        <DayEvents date={dayDate(shownMonth, selected)} events={eventsOn(events, selected.key)} />
      )}
      {!loading && events.length > 0 && <Upcoming events={events.slice(0, 5)} />}
    </PageLayout>
  );
}

function DayView({ cell, events }: { cell: DayCell; events: CalendarEvent[] }) {
  const hidden = events.length - SHOWN_PER_DAY;
  return (
    <div
      data-day={cell.key}
      className={`${cellLines} flex min-h-30 min-w-0 flex-col gap-1 bg-white p-1.5 transition-colors hover:bg-gray-50`}
    >
      <span
        aria-current={cell.isToday ? 'date' : undefined}
        className={`flex size-6 items-center justify-center rounded-full text-xs font-medium ${
          cell.isToday ? 'bg-blue-600 text-white' : 'text-gray-700'
        }`}
      >
        {cell.day}
      </span>
      {events.slice(0, SHOWN_PER_DAY).map((event, i) => (
        <div
          key={i}
          title={`${event.topic_name}: ${event.title}`}
          className="min-w-0 rounded bg-blue-50 px-1.5 py-0.5"
        >
          <p className="truncate text-xs font-medium text-blue-700">{event.title}</p>
          <p className="truncate text-[10px] text-blue-500">{event.topic_name}</p>
        </div>
      ))}
      {hidden > 0 && <p className="px-1.5 text-[10px] text-gray-500">+{hidden} more</p>}
    </div>
  );
}

const dayDate = (shownMonth: Date, cell: DayCell) =>
  new Date(shownMonth.getFullYear(), shownMonth.getMonth(), cell.day);

/** A day of the narrow grid: its number over one dot per event (three at most). */
function DayButton({
  cell,
  count,
  selected,
  onSelect,
}: {
  cell: DayCell;
  count: number;
  selected: boolean;
  onSelect: () => void;
}) {
  return (
    <button
      type="button"
      data-day={cell.key}
      aria-pressed={selected}
      aria-label={`${cell.day}, ${count === 0 ? 'no events' : `${count} event${count === 1 ? '' : 's'}`}`}
      onClick={onSelect}
      className={`${cellLines} flex min-h-12 min-w-0 flex-col items-center gap-1 py-1.5 transition-colors ${
        selected ? 'bg-blue-50' : 'bg-white hover:bg-gray-50'
      }`}
    >
      <span
        aria-current={cell.isToday ? 'date' : undefined}
        className={`flex size-6 items-center justify-center rounded-full text-xs font-medium ${
          cell.isToday ? 'bg-blue-600 text-white' : 'text-gray-700'
        }`}
      >
        {cell.day}
      </span>
      <span className="flex h-1.5 gap-0.5" aria-hidden="true">
        {Array.from({ length: Math.min(count, SHOWN_PER_DAY) }, (_, i) => (
          <span key={i} className="size-1.5 rounded-full bg-blue-500" />
        ))}
      </span>
    </button>
  );
}

/** The chosen day's events in full, for the narrow grid that only shows dots. */
function DayEvents({ date, events }: { date: Date; events: CalendarEvent[] }) {
  const heading = date.toLocaleDateString(undefined, {
    weekday: 'long',
    month: 'long',
    day: 'numeric',
  });
  return (
    <section
      aria-label={`Events on ${heading}`}
      className="mt-4 rounded-xl border border-gray-200 bg-white p-4 shadow-sm"
    >
      <h3 className="mb-3 text-sm font-semibold text-gray-900">{heading}</h3>
      {events.length === 0 ? (
        <p className="text-sm text-gray-500">No events on this day.</p>
      ) : (
        <ul className="flex flex-col gap-3">
          {events.map((event, i) => (
            <li key={i} className="rounded-lg bg-blue-50 px-3 py-2">
              <p className="text-sm font-medium break-words text-blue-700">{event.title}</p>
              <p className="mt-0.5 text-xs text-gray-600">
                {[event.topic_name, listedTime(event.time)].filter(Boolean).join(' · ')}
              </p>
              {event.tags.length > 0 && (
                <div className="mt-1 flex flex-wrap gap-1.5">
                  <EventTags tags={event.tags} />
                </div>
              )}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

function EventTags({ tags }: { tags: CalendarEvent['tags'] }) {
  return tags.map((tag, i) => (
    <TagChip
      key={i}
      label={tag.label}
      color={tag.color}
      fallback="gray"
      className="px-1.5 py-px text-[10px]"
    />
  ));
}

function Upcoming({ events }: { events: CalendarEvent[] }) {
  return (
    <section className="mt-6 rounded-xl border border-gray-200 bg-white p-6 shadow-sm">
      <h3 className="mb-4 text-xs font-semibold tracking-wider text-gray-500 uppercase">
        Upcoming Events from Your Topics
      </h3>
      <ul className="flex flex-col gap-3">
        {events.map((event, i) => (
          <li key={i} className="flex items-start gap-4">
            <span className="w-24 shrink-0 pt-0.5 font-mono text-xs text-gray-500">
              {listedDate(event.time)}
            </span>
            <div className="min-w-0 flex-1">
              <p className="truncate text-sm font-medium text-gray-900">{event.title}</p>
              <div className="mt-0.5 flex flex-wrap items-center gap-1.5">
                <span className="text-xs text-gray-500">{event.topic_name}</span>
                <EventTags tags={event.tags} />
              </div>
            </div>
          </li>
        ))}
      </ul>
    </section>
  );
}
