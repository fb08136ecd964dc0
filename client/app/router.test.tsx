// The assembled app: each route's page and document title, the route correction, and the
// not-found and error views inside the frame.

import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { describe, expect, it, vi } from 'vitest';
import { routes } from './router';

// The service knows every Topic as "Topic {id}", has no calendar events and answers everything
// else with an empty body.
const service = async (url: string) => {
  const topic = /^\/api\/topics\/(\d+)$/.exec(url);
  const body = topic
    ? {
        name: `Topic ${topic[1]}`,
        status: {},
        executiveSummary: { text: '', points: [] },
        news: [],
      }
    : url === '/api/calendar/events'
      ? []
      : {};
  return new Response(JSON.stringify(body));
};

function showApp(path: string) {
  vi.stubGlobal('fetch', vi.fn(service));
  const router = createMemoryRouter(routes, { initialEntries: [path] });
  render(<RouterProvider router={router} />);
  return router;
}

describe('routes', () => {
  it.each([
    ['/', 'Quorvane, Focus on what matters', 'Quorvane - AI News Agent'],
    // The calendar's heading is the month on display.
    ['/calendar', /^\w+ \d{4}$/, 'Calendar - Quorvane'],
    ['/topic/12', 'Topic 12', 'Topic 12 – Quorvane'],
    ['/download', 'Get Quorvane for all your devices', 'Download Quorvane App'],
    ['/help', 'Help Center', 'Help – Quorvane'],
    ['/nowhere/at/all', '404', '404: This page could not be found'],
  ])('%s shows its page, titled "%s", in the frame', async (path, heading, title) => {
    document.title = 'stale';
    showApp(path);
    // A loaded machine can take more than a second to render a page, and a page may redraw its
    // heading once its first request has failed; what counts is that the heading is there.
    await waitFor(
      () => expect(screen.getByRole('heading', { name: heading })).toBeInTheDocument(),
      {
        timeout: 5000,
      },
    );
    expect(screen.getByRole('complementary', { name: 'Sidebar' })).toBeInTheDocument();
    await waitFor(() => expect(document.title).toBe(title));
  });

  it('the not-found view reads "This page could not be found."', async () => {
    showApp('/missing');
    expect(await screen.findByRole('main')).toHaveTextContent('404This page could not be found.');
  });

  it.each(['/help', '/nowhere'])(
    '%s, without a header, still has the menu button',
    async (path) => {
      showApp(path);
      const menu = await screen.findByRole('button', { name: 'Menu' });
      expect(menu).toHaveClass('md:hidden');
      await userEvent.click(menu);
      expect(screen.getByRole('complementary', { name: 'Sidebar' })).toHaveClass('translate-x-0');
      expect(menu).toHaveAttribute('aria-expanded', 'true');
    },
  );

  it('corrects a start page served for a deeper path, keeping the query', async () => {
    window.history.replaceState(null, '', '/topic/7?tab=chat');
    const router = showApp('/');
    await waitFor(() => expect(router.state.location.pathname).toBe('/topic/7'));
    expect(router.state.location.search).toBe('?tab=chat');
    expect(await screen.findByRole('heading', { name: 'Topic 7' })).toBeInTheDocument();
    window.history.replaceState(null, '', '/');
  });

  it('leaves another page alone', async () => {
    window.history.replaceState(null, '', '/topic/7');
    const router = showApp('/calendar');
    await screen.findByRole('heading', { name: /^\w+ \d{4}$/ });
    expect(router.state.location.pathname).toBe('/calendar');
    window.history.replaceState(null, '', '/');
  });
});
