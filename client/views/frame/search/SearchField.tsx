// The search field at the top of the sidebar: it opens the search dialog, as Ctrl+K does.

import { useUI } from '../../shared/ui-context';
import { Glyph } from '../../shared/Glyph';

export function SearchField({ collapsed }: { collapsed: boolean }) {
  const { setSearchOpen, closeSidebar } = useUI();
  return (
    <button
      type="button"
      title="Search (Ctrl+K)"
      aria-label="Search"
      aria-keyshortcuts="Control+K"
      onClick={() => {
        closeSidebar();
        setSearchOpen(true);
      }}
      className={`mb-2 flex w-full items-center gap-2 rounded-lg border border-border-subtle bg-white px-3 py-1.5 text-sm text-text-muted transition-colors hover:border-gray-300 hover:text-text-main ${collapsed ? 'md:justify-center md:border-transparent md:bg-transparent md:px-0' : ''}`}
    >
      <Glyph name="search" className="text-lg" />
      <span className={`flex-1 text-left ${collapsed ? 'md:hidden' : ''}`}>Search</span>
      <kbd
        className={`rounded border border-gray-200 px-1 font-mono text-[10px] text-gray-500 ${collapsed ? 'md:hidden' : ''}`}
      >
        Ctrl K
      </kbd>
    </button>
  );
}
