// The sidebar: a fixed column on wide windows (collapsible to 60 pixels), a panel that slides in
// over the content on narrow ones.

import { useEffect, useRef, useState, type KeyboardEvent, type RefObject } from 'react';
import { isDesktopShell } from '../../core/shell-bridge';
import { Glyph } from '../shared/Glyph';
import { SIDEBAR_ID } from '../shared/MenuButton';
import { useIsWide } from '../shared/useIsWide';
import { useUI } from '../shared/ui-context';
import { DownloadEntry } from './DownloadEntry';
import { LibrarySection } from './LibrarySection';
import { SearchField } from './search/SearchField';
import { SidebarNav } from './SidebarNav';
import { UserArea } from './UserArea';

const iconButton =
  'flex size-8 shrink-0 items-center justify-center rounded-lg text-text-muted transition-colors hover:bg-gray-200 hover:text-text-main';

/**
 * On a narrow window the slid-in sidebar takes the focus, gives it back when it slides out, and
 * slides out on Escape; while out of sight it is inert, so Tab never lands in it.
 */
function useSlidingFocus(aside: RefObject<HTMLElement | null>, sliding: boolean) {
  const { isMobileSidebarOpen: open, closeSidebar } = useUI();
  useEffect(() => {
    const panel = aside.current;
    if (!sliding || !open || !panel) return;
    const before = document.activeElement;
    // The first control that is shown: the wide window's collapse button comes first but is hidden.
    const controls = panel.querySelectorAll<HTMLElement>('button, a[href]');
    [...controls].find((c) => c.getClientRects().length > 0)?.focus({ preventScroll: true });
    return () => {
      // Only when the focus is still ours to give: a link may have moved on to another page.
      const now = document.activeElement;
      const ours = !now || now === document.body || panel.contains(now);
      if (ours && before instanceof HTMLElement && before.isConnected) before.focus();
    };
  }, [aside, sliding, open]);

  // A React handler, so that a field which handles Escape itself can stop it; keys from dialogs
  // that the sidebar opened (portals elsewhere in the page) are not the sidebar's.
  return (event: KeyboardEvent) => {
    const fromPanel = event.currentTarget.contains(event.target as Node);
    if (event.key === 'Escape' && sliding && open && fromPanel) closeSidebar();
  };
}

export function Sidebar() {
  const { isMobileSidebarOpen, closeSidebar } = useUI();
  const sliding = !useIsWide();
  const aside = useRef<HTMLElement>(null);
  const onKeyDown = useSlidingFocus(aside, sliding);
  const [collapsed, setCollapsed] = useState(false);
  // The first display includes the download entry; the desktop window then drops it.
  const [inDesktop, setInDesktop] = useState(false);
  // The flag is read only after the first display, on purpose, so the extra render is intended.
  // eslint-disable-next-line react-hooks/set-state-in-effect
  useEffect(() => setInDesktop(isDesktopShell()), []);

  return (
    <>
      {isMobileSidebarOpen && (
        <div
          data-testid="sidebar-backdrop"
          onClick={closeSidebar}
          className="fixed inset-0 z-40 bg-black/20 backdrop-blur-[8px] md:hidden"
        />
      )}
      <aside
        ref={aside}
        id={SIDEBAR_ID}
        aria-label="Sidebar"
        inert={sliding && !isMobileSidebarOpen}
        onKeyDown={onKeyDown}
        className={`fixed inset-y-0 left-0 z-50 flex w-64 shrink-0 flex-col border-r border-border-subtle bg-sidebar-bg select-none transition-transform duration-300 ease-in-out md:static md:translate-x-0 md:shadow-none md:transition-[width] ${isMobileSidebarOpen ? 'translate-x-0 shadow-2xl' : '-translate-x-full'} ${collapsed ? 'md:w-[60px]' : ''}`}
      >
        <div
          className={`flex h-16 shrink-0 items-center gap-3 px-3 ${collapsed ? 'md:justify-center' : ''}`}
        >
          <div className={`flex min-w-0 flex-1 items-center gap-3 ${collapsed ? 'md:hidden' : ''}`}>
            <img
              src="/logo-v5.png"
              alt="Quorvane Logo"
              width={40}
              height={40}
              className="size-10"
            />
            <span className="truncate text-xl font-bold">Quorvane</span>
          </div>
          <button
            type="button"
            title={collapsed ? 'Expand sidebar' : 'Collapse sidebar'}
            onClick={() => setCollapsed((c) => !c)}
            className={`${iconButton} hidden md:flex`}
          >
            <Glyph name="vertical_split" className="text-xl" />
          </button>
          <button
            type="button"
            aria-label="Close sidebar"
            onClick={closeSidebar}
            className={`${iconButton} md:hidden`}
          >
            <Glyph name="close" className="text-xl" />
          </button>
        </div>
        <div className="thin-scrollbar flex-1 overflow-y-auto px-2 py-2">
          <SearchField collapsed={collapsed} />
          <SidebarNav collapsed={collapsed} />
          <LibrarySection collapsed={collapsed} />
        </div>
        {!inDesktop && (
          <div className="px-2 pb-2">
            <DownloadEntry collapsed={collapsed} />
          </div>
        )}
        <div className="border-t border-border-subtle px-2 py-2">
          <UserArea collapsed={collapsed} />
        </div>
      </aside>
    </>
  );
}
