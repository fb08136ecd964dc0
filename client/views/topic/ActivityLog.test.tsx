// The activity log's window of lines: it follows the newest line, keeps the place of a reader who
// scrolled back, and follows again once they are back at the end. jsdom lays nothing out, so the
// box's height, each line's height and the box's scroll measures are set by hand as a browser
// would report them for lines that do not wrap.

import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ActivityLog } from './ActivityLog';

const LINE = 16;
const ROW = LINE + 4; // a line and the gap after it
const BOX = 320;
const lines = (count: number) => Array.from({ length: count }, (_, i) => `line ${i + 1}`);
/** A drawn line, not the announcement of the newest one. */
const drawn = (text: string) => screen.queryByText(text, { ignore: '[aria-live]' });

/** The box as scrolled to `top`, with `count` lines in it. */
function scrollTo(box: HTMLElement, top: number, count: number) {
  Object.defineProperty(box, 'clientHeight', { configurable: true, value: BOX });
  Object.defineProperty(box, 'scrollHeight', { configurable: true, value: count * ROW + 16 });
  box.scrollTop = top;
  fireEvent.scroll(box);
}

describe('ActivityLog', () => {
  beforeEach(() => {
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(BOX);
    vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockReturnValue(LINE);
  });

  it('draws the newest lines of a long log, and only a window of them', () => {
    const { container } = render(<ActivityLog lines={lines(5000)} running />);
    expect(drawn('line 1')).not.toBeInTheDocument();
    expect(drawn('line 5000')).toBeInTheDocument();
    expect(screen.getAllByText(/^line /, { ignore: '[aria-live]' }).length).toBeLessThan(40);
    // The newest line is the only text that is announced.
    const live = container.querySelectorAll('[aria-live]');
    expect(live).toHaveLength(1);
    expect(live[0]).toHaveTextContent(/^line 5000$/);
  });

  it('keeps the place of a reader who scrolled back, and follows again at the end', () => {
    const { rerender, container } = render(<ActivityLog lines={lines(1000)} running />);
    const box = container.firstElementChild as HTMLElement;
    scrollTo(box, 0, 1000);
    expect(drawn('line 1')).toBeInTheDocument();

    rerender(<ActivityLog lines={lines(1100)} running />);
    expect(drawn('line 1')).toBeInTheDocument();
    expect(drawn('line 1100')).not.toBeInTheDocument();

    scrollTo(box, 1100 * ROW + 16 - BOX, 1100);
    rerender(<ActivityLog lines={lines(1200)} running />);
    expect(drawn('line 1200')).toBeInTheDocument();
    expect(drawn('line 1')).not.toBeInTheDocument();
  });

  it('draws a new log newest line first, a few lines a frame, until its window is full', async () => {
    render(<ActivityLog lines={lines(5000)} running />);
    const drawnLines = () =>
      screen.getAllByText(/^line /, { ignore: '[aria-live]' }).map((line) => line.textContent);
    expect(drawnLines()).toEqual(lines(5000).slice(-8));
    // The same window as a log drawn at once: the newest lines that fill the box, and some more.
    await waitFor(() => expect(drawnLines()).toEqual(lines(5000).slice(-28)));
  });
});
