// The month grid's arithmetic on local dates, the day keys and the upcoming list's date column.

import { describe, expect, it } from 'vitest';
import type { CalendarEvent } from '../../core/records';
import { addMonths, dayKey, eventsOn, listedDate, listedTime, monthGrid } from './month';

// Months are zero-based, as in Date.
const date = (year: number, month: number, day: number) => new Date(year, month, day, 12);

describe('monthGrid', () => {
  it.each([
    ['March 2026 starts on a Sunday', date(2026, 2, 17), 'March 2026', 0, 31],
    ['August 2026 starts on a Saturday', date(2026, 7, 31), 'August 2026', 6, 31],
    ['February of a leap year', date(2024, 1, 1), 'February 2024', 4, 29],
    ['February of a common year', date(2026, 1, 28), 'February 2026', 0, 28],
    ['a month of 30 days', date(2026, 10, 5), 'November 2026', 0, 30],
  ])('%s', (_, shown, title, leading, length) => {
    const grid = monthGrid(shown, date(2020, 0, 1), 'en-US');
    expect(grid.title).toBe(title);
    expect(grid.leading).toBe(leading);
    expect(grid.days.map((d) => d.day)).toEqual(Array.from({ length }, (_, i) => i + 1));
    expect(grid.days.at(-1)!.key).toBe(dayKey(shown.getFullYear(), shown.getMonth(), length));
  });

  it('names the month in the given locale', () => {
    expect(monthGrid(date(2026, 11, 1), date(2026, 11, 1), 'de-DE').title).toBe('Dezember 2026');
  });

  it.each([
    ['in the shown month', date(2026, 2, 1), [17]],
    ['in the same month of another year', date(2025, 2, 1), []],
    ['in another month of the same year', date(2026, 3, 1), []],
  ])('marks today only when the shown month is the current one (%s)', (_, shown, marked) => {
    const grid = monthGrid(shown, new Date(2026, 2, 17, 23, 59));
    expect(grid.days.filter((d) => d.isToday).map((d) => d.day)).toEqual(marked);
  });
});

describe('addMonths', () => {
  it.each([
    ['January back to December of the year before', date(2026, 0, 31), -1, date(2025, 11, 1)],
    ['December on to January of the year after', date(2025, 11, 15), 1, date(2026, 0, 1)],
    ['the 31st on to a month of 30 days', date(2026, 2, 31), 1, date(2026, 3, 1)],
  ])('%s', (_, shown, step, expected) => {
    const moved = addMonths(shown, step);
    expect([moved.getFullYear(), moved.getMonth(), moved.getDate()]).toEqual([
      expected.getFullYear(),
      expected.getMonth(),
      1,
    ]);
  });
});

describe('day keys', () => {
  const event = (time: string, title = time): CalendarEvent => ({
    time,
    title,
    topic_name: 'T',
    tags: [],
  });

  it('pads month and day to two digits', () => {
    expect(dayKey(2026, 2, 5)).toBe('2026-03-05');
    expect(dayKey(2026, 11, 31)).toBe('2026-12-31');
  });

  it('finds the events whose time begins with the key, in delivered order', () => {
    const events = [
      event('2026-03-05 14:00', 'afternoon'),
      event('2026-03-04T23:30:00-08:00', 'late on the 4th'),
      event('2026-03-05', 'whole day'),
      event('2026-03-15'),
      event('2026-03-05 08:00', 'morning'),
    ];
    expect(eventsOn(events, '2026-03-05').map((e) => e.title)).toEqual([
      'afternoon',
      'whole day',
      'morning',
    ]);
    // The written date is the day, whatever offset follows it.
    expect(eventsOn(events, '2026-03-04').map((e) => e.title)).toEqual(['late on the 4th']);
  });

  it.each([
    ['2026-03-05 14:00', '2026-03-05', '14:00'],
    ['2026-03-05', '2026-03-05', ''],
    ['2026-03-05 all day long', '2026-03-05', 'all day long'],
    ['2026-03-05T14:00', '2026-03-05T14:00', ''],
  ])('lists %s as %s, at the time "%s"', (time, listed, at) => {
    expect(listedDate(time)).toBe(listed);
    expect(listedTime(time)).toBe(at);
  });
});
