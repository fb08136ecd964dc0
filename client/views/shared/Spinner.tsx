// The spinning circle of every wait.

import { Glyph } from './Glyph';

export function Spinner({ className = 'text-3xl' }: { className?: string }) {
  return (
    <span role="status" aria-label="Loading" className="inline-flex text-text-muted">
      <Glyph name="progress_activity" className={`animate-spin ${className}`} />
    </span>
  );
}
