// The button that slides the sidebar in on narrow windows: in the page header, and alone at the
// header's place on the views that have no header, so that no view is a dead end.

import { Glyph } from './Glyph';
import { useUI } from './ui-context';

export const SIDEBAR_ID = 'sidebar';

const shape = 'flex size-8 items-center justify-center rounded-full transition-colors md:hidden';
const usualColours = 'text-text-muted hover:bg-gray-100 hover:text-text-main';

export function MenuButton(props: {
  onClick?: () => void;
  expanded?: boolean;
  /** Text and hover colours in place of the usual ones, for views of their own colours. */
  colours?: string;
}) {
  const { onClick, expanded = false, colours = usualColours } = props;
  return (
    <button
      type="button"
      aria-label="Menu"
      aria-expanded={expanded}
      aria-controls={SIDEBAR_ID}
      onClick={onClick}
      className={`${shape} ${colours}`}
    >
      <Glyph name="menu" className="text-xl" />
    </button>
  );
}

/** The menu button for a view without a header, where the header's would be. */
export function HeaderlessMenuButton({ colours }: { colours?: string }) {
  const { isMobileSidebarOpen, toggleSidebar } = useUI();
  return (
    <div className="absolute top-0 left-0 z-10 flex h-12 items-center px-4 select-none md:hidden">
      <MenuButton onClick={toggleSidebar} expanded={isMobileSidebarOpen} colours={colours} />
    </div>
  );
}
