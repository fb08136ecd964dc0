// The line above every page while the service cannot be reached and a kept copy is on display.

import { useConnectivity } from '../../core/connectivity';
import { Glyph } from '../shared/Glyph';

const twoDigits = (n: number) => String(n).padStart(2, '0');

/** The clock time of `at` as "14:02", in the user's time zone. */
export function clockTime(at: number): string {
  const date = new Date(at);
  return `${twoDigits(date.getHours())}:${twoDigits(date.getMinutes())}`;
}

export function OfflineBanner() {
  const { offline, copyAt } = useConnectivity();
  if (!offline || copyAt === null) return null;
  return (
    <div
      role="status"
      className="flex shrink-0 items-center gap-2 border-b border-gray-200 bg-gray-100 px-4 py-2 text-sm text-gray-700"
    >
      <Glyph name="cloud_off" className="text-lg text-amber-600" />
      <span>Offline — showing what you saw at {clockTime(copyAt)}</span>
    </div>
  );
}
