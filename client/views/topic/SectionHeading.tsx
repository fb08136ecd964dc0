// The small uppercase grey heading of each section of the Topic page.

import type { ReactNode } from 'react';
import { Glyph } from '../shared/Glyph';

export function SectionHeading({ glyph, children }: { glyph: string; children: ReactNode }) {
  return (
    <h2 className="mb-3 flex items-center gap-1.5 text-xs font-semibold tracking-wider text-gray-500 uppercase">
      <Glyph name={glyph} className="text-base" />
      {children}
    </h2>
  );
}
