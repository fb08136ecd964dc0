// The calendar page at "/calendar": the events that the service gathered from all of the user's
// Topics, on a month grid and, below it, as a short upcoming list. Events are read once per
// opening and again when the session changes (a sign-in brings the user's events); moving
// between months only changes what is shown.

import { useEffect, useState } from 'react';
import { getCalendarEvents } from '../../core/api';
import { onRecovered } from '../../core/connectivity';
import { useAuth } from '../../core/session';
import { storedToken } from '../../core/storage';
import type { CalendarEvent } from '../../core/records';
import { Glyph } from '../shared/Glyph';
import { PageLayout } from '../shared/PageLayout';
import { TagChip } from '../shared/TagChip';
import { addMonths, eventsOn, listedDate, monthGrid, WEEKDAYS, type DayCell } from './month';

const SHOWN_PER_DAY = 3;
// Thin lines between cells; the last column has none on its right, and nothing follows the last
// day, so the lines stop there.
const cellLines = 'border-r border-b border-gray-200 [&:nth-child(7n)]:border-r-0';

export function CalendarPage() {
  const [shownMonth, setShownMonth] = useState(() => new Date());
  const [events, setEvents] = useState<CalendarEvent[]>([]);
  const [loading, setLoading] = useState(true);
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
  const circleButton =
    'flex size-8 items-center justify-center rounded-full text-gray-600 transition-colors hover:bg-gray-100';

  return (
    <PageLayout
      maxWidth="full"
      headerProps={{ breadcrumbs: ['Calendar'], showShare: false, border: 'light' }}
    >
      <section className="overflow-hidden rounded-xl border border-gray-200 bg-white shadow-sm">
        <div className="flex items-center gap-3 border-b border-gray-200 px-6 py-4">
          <h2 className="text-xl font-semibold text-gray-900">{grid.title}</h2>
          <button
            type="button"
            onClick={() => setShownMonth(new Date())}
            className="rounded-full bg-blue-50 px-3 py-1 text-sm font-medium text-blue-600 transition-colors hover:bg-blue-100"
          >
            Today
          </button>
          <div className="ml-auto flex gap-1">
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
                className={`${cellLines} min-h-30 bg-gray-50`}
              />
            ))}
            {grid.days.map((cell) => (
              <DayView key={cell.key} cell={cell} events={eventsOn(events, cell.key)} />
            ))}
          </div>
        )}
      </section>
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
                {event.tags.map((tag, j) => (
                  <TagChip
                    key={j}
                    label={tag.label}
                    color={tag.color}
                    fallback="gray"
                    className="px-1.5 py-px text-[10px]"
                  />
                ))}
              </div>
            </div>
          </li>
        ))}
      </ul>
    </section>
  );
}
