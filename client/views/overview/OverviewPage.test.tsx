// The overview prompt: which keys create a Topic, with what name, and what a failure leaves.

import { screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { captureConsole, renderRoutes } from '../../test/render';
import { OverviewPage } from './OverviewPage';

function showOverview(answer: () => Promise<Response> = async () => new Response('{"id":42}')) {
  const fetch = vi.fn<(url: string, init?: RequestInit) => Promise<Response>>(answer);
  vi.stubGlobal('fetch', fetch);
  const alert = vi.fn();
  vi.stubGlobal('alert', alert);
  const view = renderRoutes([
    { path: '/', element: <OverviewPage /> },
    { path: '/topic/:id', element: <p>topic page</p> },
  ]);
  const prompt = screen.getByPlaceholderText('Ask anything');
  return { ...view, fetch, alert, prompt };
}

const sentNames = (fetch: ReturnType<typeof showOverview>['fetch']) =>
  fetch.mock.calls.map(([url, init]) => [url, init?.method, JSON.parse(String(init?.body)).name]);

describe('OverviewPage', () => {
  it.each([
    ['an empty prompt', '{Enter}'],
    ['an all-blank prompt', '    {Enter}'],
    ['keys other than Enter', 'Fusion power{Escape}{ArrowDown}{Tab}'],
  ])('sends nothing and shows nothing for %s', async (_, keys) => {
    const { fetch, alert, prompt, router } = showOverview();
    await userEvent.type(prompt, keys);
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(fetch).not.toHaveBeenCalled();
    expect(alert).not.toHaveBeenCalled();
    expect(router.state.location.pathname).toBe('/');
  });

  it('creates the Topic named exactly as typed, tells the sidebar, and opens its page', async () => {
    const changes = vi.fn();
    window.addEventListener('quorvane:tree-changed', changes);
    const { fetch, prompt, router } = showOverview();
    await userEvent.type(prompt, '  Fusion power {Enter}');
    await waitFor(() => expect(router.state.location.pathname).toBe('/topic/42'));
    expect(sentNames(fetch)).toEqual([['/api/topics', 'POST', '  Fusion power ']]);
    expect(changes).toHaveBeenCalledTimes(1);
    window.removeEventListener('quorvane:tree-changed', changes);
  });

  it('a second Enter while the first is running starts a second creation', async () => {
    const pending: ((response: Response) => void)[] = [];
    const { fetch, prompt } = showOverview(() => new Promise((resolve) => pending.push(resolve)));
    await userEvent.type(prompt, 'Fusion{Enter}{Enter}');
    expect(fetch).toHaveBeenCalledTimes(2);
  });

  it.each([
    [
      'a refusal with a reason',
      async () => new Response('{"detail":"Topic exists"}', { status: 409 }),
      'Topic exists',
    ],
    [
      'a conflict without one',
      async () => new Response('', { status: 409 }),
      'An item with this name already exists.',
    ],
    ['no session', async () => new Response('{}', { status: 401 }), 'Sign in to create topics'],
    [
      'a network failure',
      async () => Promise.reject(new TypeError('Failed to fetch')),
      'The service could not be reached. Try again.',
    ],
  ])('after %s says why beside the prompt and keeps the text', async (_, answer, reason) => {
    const lines = captureConsole();
    const { alert, prompt, router } = showOverview(answer);
    await userEvent.type(prompt, 'Fusion{Enter}');
    expect(await screen.findByRole('alert')).toHaveTextContent(reason);
    expect(alert).not.toHaveBeenCalled();
    expect(lines).toEqual([expect.stringMatching(/^Failed to create topic: \w+Error: /)]);
    expect(prompt).toHaveValue('Fusion');
    expect(router.state.location.pathname).toBe('/');
  });
});
