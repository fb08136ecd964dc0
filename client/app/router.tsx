// Puts every page of the route table inside the frame, under the session and UI contexts. The
// app is the only place that knows all view areas; the areas themselves never import one another.
// Pages that the start page does not show load on demand, as chunks of their own, so that the
// script every start has to parse stays small.

import { lazy, Suspense, useEffect, type ReactElement, type ReactNode } from 'react';
import type { RouteObject } from 'react-router';
import { AuthCallbackPage } from '../views/auth/AuthCallbackPage';
import { Frame } from '../views/frame/Frame';
import { RouteErrorView } from '../views/not-found/ErrorView';
import { NotFoundPage } from '../views/not-found/NotFoundPage';
import { OverviewPage } from '../views/overview/OverviewPage';
import { UIProvider } from '../views/shared/ui-context';
import { AuthProvider } from '../core/session';
import { pages, type PageId } from './pages';

const CalendarPage = lazy(() =>
  import('../views/calendar/CalendarPage').then((m) => ({ default: m.CalendarPage })),
);
const AlertsPage = lazy(() =>
  import('../views/alerts/AlertsPage').then((m) => ({ default: m.AlertsPage })),
);
const StarredPage = lazy(() =>
  import('../views/starred/StarredPage').then((m) => ({ default: m.StarredPage })),
);
const DownloadPage = lazy(() =>
  import('../views/download/DownloadPage').then((m) => ({ default: m.DownloadPage })),
);
const TopicPage = lazy(() =>
  import('../views/topic/TopicPage').then((m) => ({ default: m.TopicPage })),
);
const HelpPage = lazy(() =>
  import('../views/help/HelpPage').then((m) => ({ default: m.HelpPage })),
);

const pageElements: Record<PageId, ReactElement> = {
  overview: <OverviewPage />,
  calendar: <CalendarPage />,
  alerts: <AlertsPage />,
  starred: <StarredPage />,
  topic: <TopicPage />,
  help: <HelpPage />,
  download: <DownloadPage />,
  authCallback: <AuthCallbackPage />,
  notFound: <NotFoundPage />,
};

/** Sets the document title of its route; an empty title leaves the document untitled. */
function Titled({ title, children }: { title: string; children: ReactNode }) {
  useEffect(() => {
    document.title = title;
  }, [title]);
  return children;
}

export const routes: RouteObject[] = [
  {
    element: (
      <AuthProvider>
        <UIProvider>
          <Frame />
        </UIProvider>
      </AuthProvider>
    ),
    errorElement: <RouteErrorView />,
    children: [
      {
        // A page that fails while rendering shows the error view inside the frame.
        errorElement: <RouteErrorView inFrame />,
        children: pages.map(({ id, route, title }) => ({
          path: route,
          // While a page's chunk loads, the frame stays and the content column is empty; a chunk
          // that fails to load is a failure of the page, shown by the error view.
          element: (
            <Titled title={title}>
              <Suspense>{pageElements[id]}</Suspense>
            </Titled>
          ),
        })),
      },
    ],
  },
];
