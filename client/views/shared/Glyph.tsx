// A glyph of the icon font, chosen by its ligature name.

export function Glyph({ name, className = '' }: { name: string; className?: string }) {
  return (
    <span aria-hidden="true" className={`material-symbols-outlined select-none ${className}`}>
      {name}
    </span>
  );
}
