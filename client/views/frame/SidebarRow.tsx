// The look of one sidebar row: its glyph and its label, or the glyph alone, centred, while the
// sidebar is collapsed (a wide-window state only).

export const rowClass =
  'flex w-full items-center gap-3 rounded-lg px-3 py-2 text-sm transition-colors';

export function RowContent({
  glyph,
  label,
  collapsed,
}: {
  glyph: string;
  label: string;
  collapsed: boolean;
}) {
  return (
    <>
      <span aria-hidden="true" className="material-symbols-outlined shrink-0 text-xl">
        {glyph}
      </span>
      <span className={`truncate ${collapsed ? 'md:hidden' : ''}`}>{label}</span>
    </>
  );
}

/** Centres a row's glyph while collapsed on a wide window. */
export const collapsedRow = (collapsed: boolean) => (collapsed ? 'md:justify-center md:px-0' : '');
