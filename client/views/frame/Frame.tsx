// The application frame: the sidebar and the scrolling content column with the current page.
// It is shown at once, before the session check ends, and lives as long as the document.

import { useCallback, useEffect } from 'react';
import { Outlet, useLocation, useNavigate } from 'react-router';
import { DeepLinkListener } from '../../core/deep-link-listener';
import { loadReader, unloadReader } from '../../core/reader';
import { useAuth } from '../../core/session';
import { useIsWide } from '../shared/useIsWide';
import { useUI } from '../shared/ui-context';
import { AlertWatcher } from './AlertWatcher';
import { OfflineBanner } from './OfflineBanner';
import { SearchDialog } from './search/SearchDialog';
import { Sidebar } from './Sidebar';

/**
 * A server that answers a deeper path with the start page leaves the router on "/" while the
 * window shows that path: go to the page the window asked for, keeping its query.
 */
function useRouteCorrection() {
  const { pathname } = useLocation();
  const navigate = useNavigate();
  useEffect(() => {
    const { pathname: asked, search } = window.location;
    if (pathname === '/' && asked !== '/') void navigate(asked + search, { replace: true });
    // Once, after the first display: later navigation is the router's own.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
}

/** The signed-in user's read and starred items, read at sign-in and forgotten at sign-out. */
function useReaderState() {
  const { isLoggedIn, user } = useAuth();
  useEffect(() => {
    if (!isLoggedIn) return;
    void loadReader();
    return unloadReader;
  }, [isLoggedIn, user]);
}

/** Ctrl+K (Cmd+K on a Mac) opens the search from anywhere, also from inside a field. */
function useSearchKey(open: () => void) {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const modifier = event.ctrlKey || event.metaKey;
      if (!modifier || event.altKey || event.shiftKey || event.key.toLowerCase() !== 'k') return;
      event.preventDefault();
      open();
    };
    document.addEventListener('keydown', onKeyDown);
    return () => document.removeEventListener('keydown', onKeyDown);
  }, [open]);
}

export function Frame() {
  useRouteCorrection();
  useReaderState();
  const { isMobileSidebarOpen, isSearchOpen, setSearchOpen } = useUI();
  useSearchKey(useCallback(() => setSearchOpen(true), [setSearchOpen]));
  const isWide = useIsWide();
  return (
    <div className="flex h-dvh overflow-hidden">
      <Sidebar />
      {/* Each page scrolls its own content below its header. While the sidebar lies over the
          content, the content is out of reach, as under any modal layer. */}
      <main
        inert={isMobileSidebarOpen && !isWide}
        className="flex min-w-0 flex-1 flex-col overflow-hidden bg-content-bg"
      >
        <DeepLinkListener />
        <AlertWatcher />
        <OfflineBanner />
        <Outlet />
      </main>
      {isSearchOpen && <SearchDialog onClose={() => setSearchOpen(false)} />}
    </div>
  );
}
