// The view for a route that does not exist, for other status codes, and for a page that failed
// while rendering. The only view with a dark variant: it follows the system's appearance.

import { useEffect } from 'react';
import { isRouteErrorResponse, Link, useInRouterContext, useRouteError } from 'react-router';
import { HeaderlessMenuButton } from '../shared/MenuButton';

const statusTexts: Record<number, string> = {
  400: 'Bad Request',
  404: 'This page could not be found',
  405: 'Method Not Allowed',
  500: 'Internal Server Error',
};
const CLIENT_ERROR = 'Application error: a client-side exception has occurred';

/** `inFrame`: shown beside the frame's sidebar, so a narrow window needs the menu button. */
export function ErrorView({
  statusCode,
  inFrame = false,
}: {
  statusCode?: number;
  inFrame?: boolean;
}) {
  const text = statusCode
    ? (statusTexts[statusCode] ?? 'An unexpected error has occurred')
    : CLIENT_ERROR;
  const title = statusCode ? `${statusCode}: ${text}` : text;
  useEffect(() => {
    document.title = title;
  }, [title]);

  return (
    <div className="relative flex min-h-dvh flex-1 items-center justify-center bg-white text-center font-[system-ui,-apple-system,'Segoe_UI',Roboto,Helvetica,Arial,sans-serif] text-black dark:bg-black dark:text-white">
      {inFrame && (
        <HeaderlessMenuButton colours="text-black/60 hover:bg-black/5 hover:text-black dark:text-white/70 dark:hover:bg-white/10 dark:hover:text-white" />
      )}
      <div className="flex flex-col items-center gap-6">
        <div className="flex items-center">
          {statusCode && (
            <h1 className="mr-[23px] inline-block border-r border-black/30 pr-[23px] align-top text-2xl leading-[49px] font-medium dark:border-white/30">
              {statusCode}
            </h1>
          )}
          <h2 className="inline-block text-sm leading-7 font-normal">
            {statusCode
              ? text
              : `${text} while loading ${window.location.hostname} (see the browser console for more information)`}
            .
          </h2>
        </div>
        <BackToOverview />
      </div>
    </div>
  );
}

function BackToOverview() {
  const look = 'text-sm text-blue-600 underline-offset-4 hover:underline dark:text-blue-400';
  // Outside the router (a failure above it) only a full load reaches the Overview.
  return useInRouterContext() ? (
    <Link to="/" className={look}>
      Back to Overview
    </Link>
  ) : (
    <a href="/" className={look}>
      Back to Overview
    </a>
  );
}

/** The router's error element: a refused route keeps its status, a failed page has none. */
export function RouteErrorView({ inFrame = false }: { inFrame?: boolean }) {
  const error = useRouteError();
  const statusCode = isRouteErrorResponse(error) ? error.status : undefined;
  return <ErrorView statusCode={statusCode} inFrame={inFrame} />;
}
