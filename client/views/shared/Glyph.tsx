// A glyph of the icon font, chosen by its ligature name.

import type { CSSProperties } from 'react';

type Props = { name: string; className?: string; style?: CSSProperties };

export function Glyph({ name, className = '', style }: Props) {
  return (
    <span
      aria-hidden="true"
      className={`material-symbols-outlined select-none ${className}`}
      style={style}
    >
      {name}
    </span>
  );
}
