// Puts every page of the route table inside the frame. The app is the only place that knows all
// view areas; the areas themselves never import one another.

import { useEffect, type ReactElement, type ReactNode } from 'react';
import { createBrowserRouter } from 'react-router';
import { AuthCallbackPage } from '../views/auth/AuthCallbackPage';
import { CalendarPage } from '../views/calendar/CalendarPage';
import { DownloadPage } from '../views/download/DownloadPage';
import { Frame } from '../views/frame/Frame';
import { HelpPage } from '../views/help/HelpPage';
import { NotFoundPage } from '../views/not-found/NotFoundPage';
import { OverviewPage } from '../views/overview/OverviewPage';
import { TopicPage } from '../views/topic/TopicPage';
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

export const router = createBrowserRouter([
  {
    element: <Frame />,
    children: pages.map(({ id, route, title }) => ({
      path: route,
      element: <Titled title={title}>{pageElements[id]}</Titled>,
    })),
  },
]);
