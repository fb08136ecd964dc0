// The calendar's arithmetic: the cells of a month on local time, the day keys that events are
// matched by, and the date column of the upcoming list.

import type { CalendarEvent } from '../../core/records';

export const WEEKDAYS = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'] as const;

export interface DayCell {
  day: number;
  /** "YYYY-MM-DD"; an event belongs to the day whose key its `time` begins with. */
  key: string;
  isToday: boolean;
}

export interface MonthGrid {
  title: string;
  /** Empty cells before the first day: its weekday number, Sunday 0 to Saturday 6. */
  leading: number;
  days: DayCell[];
}

const twoDigits = (n: number) => String(n).padStart(2, '0');

export const dayKey = (year: number, month: number, day: number) =>
  `${year}-${twoDigits(month + 1)}-${twoDigits(day)}`;

/** The month of `shown` as the calendar lays it out, with `today` marked when it falls in it. */
export function monthGrid(shown: Date, today: Date, locale?: string): MonthGrid {
  const year = shown.getFullYear();
  const month = shown.getMonth();
  const length = new Date(year, month + 1, 0).getDate();
  const todayHere = today.getFullYear() === year && today.getMonth() === month;
  return {
    title: `${shown.toLocaleString(locale, { month: 'long' })} ${year}`,
    leading: new Date(year, month, 1).getDay(),
    days: Array.from({ length }, (_, i) => ({
      day: i + 1,
      key: dayKey(year, month, i + 1),
      isToday: todayHere && today.getDate() === i + 1,
    })),
  };
}

/** The first day of the month `step` months away from the month of `shown`. */
export const addMonths = (shown: Date, step: number) =>
  new Date(shown.getFullYear(), shown.getMonth() + step, 1);

/**
 * The events of one day in delivered order. The date written in `time` is the day: no time-zone
 * conversion takes place.
 */
export const eventsOn = (events: CalendarEvent[], key: string) =>
  events.filter((event) => event.time.startsWith(key));

/** The upcoming list's date column: `time` up to its first blank. */
export const listedDate = (time: string) => time.split(' ', 1)[0];

/** What `time` says after its date (a time of day, as a rule), or nothing. */
export const listedTime = (time: string) => {
  const blank = time.indexOf(' ');
  return blank < 0 ? '' : time.slice(blank + 1);
};
