// Puts every page of the route table inside the frame, under the session and UI contexts. The
// app is the only place that knows all view areas; the areas themselves never import one another.

import { useEffect, type ReactElement, type ReactNode } from 'react';
import type { RouteObject } from 'react-router';
import { AuthCallbackPage } from '../views/auth/AuthCallbackPage';
import { CalendarPage } from '../views/calendar/CalendarPage';
import { DownloadPage } from '../views/download/DownloadPage';
import { Frame } from '../views/frame/Frame';
import { HelpPage } from '../views/help/HelpPage';
import { RouteErrorView } from '../views/not-found/ErrorView';
import { NotFoundPage } from '../views/not-found/NotFoundPage';
import { OverviewPage } from '../views/overview/OverviewPage';
import { UIProvider } from '../views/shared/ui-context';
import { TopicPage } from '../views/topic/TopicPage';
import { AuthProvider } from '../core/session';
import { pages, type PageId } from './pages';

const pageElements: Record<PageId, ReactElement> = {
  overview: <OverviewPage />,
  calendar: <CalendarPage />,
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
          element: <Titled title={title}>{pageElements[id]}</Titled>,
        })),
      },
    ],
  },
];
