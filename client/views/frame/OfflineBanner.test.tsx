import { act, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { reportReachable, reportUnreachable } from '../../core/connectivity';
import { clockTime, OfflineBanner } from './OfflineBanner';

describe('OfflineBanner', () => {
  it('shows the time of the copy on display while offline, and goes when the service is back', () => {
    render(<OfflineBanner />);
    expect(screen.queryByRole('status')).not.toBeInTheDocument();
    // Offline without a copy on display: the page shows its own error, not the banner.
    act(() => reportUnreachable());
    expect(screen.queryByRole('status')).not.toBeInTheDocument();
    const at = new Date(2026, 11, 17, 14, 2).getTime();
    act(() => reportUnreachable(at));
    expect(screen.getByRole('status')).toHaveTextContent('Offline — showing what you saw at 14:02');
    act(() => reportReachable());
    expect(screen.queryByRole('status')).not.toBeInTheDocument();
  });

  it.each([
    [new Date(2026, 0, 1, 9, 5), '09:05'],
    [new Date(2026, 0, 1, 0, 0), '00:00'],
    [new Date(2026, 0, 1, 23, 59), '23:59'],
  ])('writes %s as %s', (date, text) => {
    expect(clockTime(date.getTime())).toBe(text);
  });
});
