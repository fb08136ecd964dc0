// The error view's heading and title for each status, and a page that fails while rendering.

import { fireEvent, render, screen } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { describe, expect, it, vi } from 'vitest';
import { UIProvider } from '../shared/ui-context';
import { ErrorView, RouteErrorView } from './ErrorView';
import { NotFoundPage } from './NotFoundPage';

describe('ErrorView', () => {
  it.each([
    [400, 'Bad Request'],
    [404, 'This page could not be found'],
    [405, 'Method Not Allowed'],
    [500, 'Internal Server Error'],
    [418, 'An unexpected error has occurred'],
  ])('status %i reads "%s"', (status, text) => {
    render(<ErrorView statusCode={status} />);
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent(String(status));
    expect(screen.getByRole('heading', { level: 2 })).toHaveTextContent(`${text}.`);
    expect(document.title).toBe(`${status}: ${text}`);
  });

  it('shows a failure inside a page without a code, naming the host', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    function Broken(): never {
      throw new Error('boom');
    }
    const router = createMemoryRouter([
      { path: '/', element: <Broken />, errorElement: <RouteErrorView /> },
    ]);
    render(<RouterProvider router={router} />);

    expect(screen.queryByRole('heading', { level: 1 })).not.toBeInTheDocument();
    expect(screen.getByRole('heading', { level: 2 })).toHaveTextContent(
      'Application error: a client-side exception has occurred while loading localhost ' +
        '(see the browser console for more information).',
    );
    expect(document.title).toBe('Application error: a client-side exception has occurred');
  });
});

describe('the not-found page', () => {
  it('links back to the Overview', async () => {
    const router = createMemoryRouter(
      [
        { path: '/', element: <p>overview</p> },
        { path: '*', element: <NotFoundPage /> },
      ],
      { initialEntries: ['/no/such/page'] },
    );
    render(
      <UIProvider>
        <RouterProvider router={router} />
      </UIProvider>,
    );
    fireEvent.click(screen.getByRole('link', { name: 'Back to Overview' }));
    expect(await screen.findByText('overview')).toBeInTheDocument();
  });
});
