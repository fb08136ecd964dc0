// Renders views the way the frame does: inside the session and UI contexts and a memory router.

import { render } from '@testing-library/react';
import { vi } from 'vitest';
import type { ReactElement } from 'react';
import { createMemoryRouter, RouterProvider, type RouteObject } from 'react-router';
import { AuthProvider } from '../core/session';
import { UIProvider } from '../views/shared/ui-context';

/** Shows `routes` at `path`; the returned router tells where the view navigated to. */
export function renderRoutes(routes: RouteObject[], path = '/') {
  const router = createMemoryRouter(routes, { initialEntries: [path] });
  const view = render(
    <AuthProvider>
      <UIProvider>
        <RouterProvider router={router} />
      </UIProvider>
    </AuthProvider>,
  );
  return { ...view, router };
}

/** Shows one element at every path. */
export function renderView(element: ReactElement) {
  return renderRoutes([
    { path: '/', element },
    { path: '*', element },
  ]);
}

/** Collects every console line as one text, to look for what must never appear in it. */
export function captureConsole() {
  const lines: string[] = [];
  const keep = (...args: unknown[]) => {
    lines.push(
      args.map((a) => (a instanceof Error ? `${a.name}: ${a.message}` : String(a))).join(' '),
    );
  };
  for (const method of ['log', 'info', 'warn', 'error', 'debug'] as const) {
    vi.spyOn(console, method).mockImplementation(keep);
  }
  return lines;
}

/**
 * Gives every element a height, for views that render only the rows in view: jsdom lays nothing
 * out, so their scrolling boxes would hold no rows at all. Rows still measure 0, so all fit.
 */
export function giveElementsHeight(height = 600) {
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(height);
}
