// The application frame: the sidebar and the scrolling content column with the current page.
// It is shown at once, before the session check ends, and lives as long as the document.

import { useEffect } from 'react';
import { Outlet, useLocation, useNavigate } from 'react-router';
import { DeepLinkListener } from './DeepLinkListener';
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

export function Frame() {
  useRouteCorrection();
  return (
    <div className="flex h-dvh overflow-hidden">
      <Sidebar />
      <main className="thin-scrollbar min-w-0 flex-1 overflow-y-auto bg-content-bg [scrollbar-gutter:stable]">
        <DeepLinkListener />
        <Outlet />
      </main>
    </div>
  );
}
