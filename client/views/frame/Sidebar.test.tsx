// The sidebar's rules: what shows while checking, signed out and signed in, inside the desktop
// window or not, the sign-in dialog's closing, sign-out, and the narrow window's slide-in.

import { act, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { installFakeShell } from '../../test/fake-shell';
import { renderRoutes } from '../../test/render';
import { PageLayout } from '../shared/PageLayout';
import { Frame } from './Frame';

const demo = { name: 'Demo User', email: 'demo@example.com' };

function signedIn(user: object = demo) {
  localStorage.setItem('token', 'tok');
  localStorage.setItem('user', JSON.stringify(user));
}

/** The frame with two pages; the session check is answered by `answer`. */
function showFrame(answer: () => Promise<Response> = async () => new Response('{}')) {
  const fetch = vi.fn(answer);
  vi.stubGlobal('fetch', fetch);
  const page = (name: string) => (
    <PageLayout headerProps={{ breadcrumbs: [name] }}>{name}</PageLayout>
  );
  const view = renderRoutes([
    {
      element: <Frame />,
      children: [
        { path: '/', element: page('Home') },
        { path: '/calendar', element: page('Calendar page') },
        { path: '/alerts', element: page('Alerts page') },
        { path: '/download', element: page('Download page') },
      ],
    },
  ]);
  return { ...view, fetch };
}

const sidebar = () => screen.getByRole('complementary', { name: 'Sidebar' });
const signInRow = () => screen.queryByRole('button', { name: 'Sign In' });

// Each test renders the whole frame, which takes seconds on a busy machine.
vi.setConfig({ testTimeout: 30000 });

describe('user area', () => {
  it('shows "Sign In" while the session check runs, then the stored user', async () => {
    signedIn();
    let answer!: (response: Response) => void;
    showFrame(() => new Promise((resolve) => (answer = resolve)));
    expect(signInRow()).toBeInTheDocument();
    expect(screen.queryByText('Demo User')).not.toBeInTheDocument();

    await act(async () => answer(new Response('{"name":"Fresh"}')));
    expect(screen.getByText('Demo User')).toBeInTheDocument();
    expect(screen.getByAltText('User profile')).toHaveAttribute('src', '/default-avatar.png');
    expect(signInRow()).not.toBeInTheDocument();
  });

  it("shows the user's own picture when the record has one", async () => {
    signedIn({ ...demo, picture: 'https://pictures.example/me.png' });
    showFrame();
    expect(await screen.findByAltText('User profile')).toHaveAttribute(
      'src',
      'https://pictures.example/me.png',
    );
  });

  it('signs out without a request and stays on the page', async () => {
    signedIn();
    const { fetch, router } = showFrame();
    const logout = await screen.findByTitle('Logout');
    // The start-up check and the tree's first load.
    await waitFor(() => expect(fetch).toHaveBeenCalledTimes(2));
    await userEvent.click(logout);
    expect(signInRow()).toBeInTheDocument();
    expect(localStorage.getItem('token')).toBeNull();
    expect(fetch).toHaveBeenCalledTimes(2);
    expect(router.state.location.pathname).toBe('/');
  });

  it('opens the sign-in dialog, which only the backdrop and the close button close', async () => {
    showFrame();
    const user = userEvent.setup();
    await user.click(signInRow()!);
    const dialog = screen.getByRole('dialog', { name: 'Log in or sign up' });
    expect(dialog).toHaveTextContent(
      'Log in to track topic updates, personalize your topics, and get smart summaries.',
    );

    await user.click(screen.getByText('Log in or sign up'));
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    await user.click(screen.getByTestId('login-backdrop'));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();

    await user.click(signInRow()!);
    await user.click(screen.getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });

  it('"Continue with Google" in a build without a client id only alerts', async () => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    showFrame();
    await userEvent.click(signInRow()!);
    await userEvent.click(screen.getByRole('button', { name: 'Continue with Google' }));
    expect(alert).toHaveBeenCalledExactlyOnceWith('Google Client ID is not configured');
    expect(screen.getByRole('dialog')).toBeInTheDocument();
  });
});

describe('navigation', () => {
  it('shows "Alerts" only while signed in, and clicking it opens the Alerts page', async () => {
    showFrame();
    expect(screen.queryByTitle('Alerts')).not.toBeInTheDocument();
    localStorage.clear();
    signedIn();
    const { router } = showFrame();
    await userEvent.click(await screen.findByTitle('Alerts'));
    expect(router.state.location.pathname).toBe('/alerts');
  });

  it.each([
    ['in a browser', false, true],
    ['in the desktop window', true, false],
  ])('%s the download entry is shown: %s', async (_, desktop, shown) => {
    if (desktop) installFakeShell();
    showFrame();
    await waitFor(() => {
      if (shown) expect(screen.getByTitle('Download App')).toHaveAttribute('href', '/download');
      else expect(screen.queryByTitle('Download App')).not.toBeInTheDocument();
    });
  });

  it.each(['Overview', 'Calendar', 'Download App'])(
    'choosing "%s" on a narrow window closes the slid-in sidebar',
    async (title) => {
      showFrame();
      const user = userEvent.setup();
      await user.click(screen.getByRole('button', { name: 'Menu' }));
      expect(sidebar()).toHaveClass('translate-x-0');
      await user.click(screen.getByTitle(title));
      expect(sidebar()).toHaveClass('-translate-x-full');
      expect(screen.queryByTestId('sidebar-backdrop')).not.toBeInTheDocument();
    },
  );

  it('the backdrop and the close button close the slid-in sidebar', async () => {
    showFrame();
    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: 'Menu' }));
    await user.click(screen.getByTestId('sidebar-backdrop'));
    expect(sidebar()).toHaveClass('-translate-x-full');
    await user.click(screen.getByRole('button', { name: 'Menu' }));
    await user.click(screen.getByRole('button', { name: 'Close sidebar' }));
    expect(sidebar()).toHaveClass('-translate-x-full');
  });

  it('"Alerts" keeps its label and glyph, and is no longer marked unavailable', async () => {
    signedIn();
    showFrame();
    const alerts = await screen.findByTitle('Alerts');
    expect(alerts).toHaveTextContent('notificationsAlerts');
    expect(alerts).not.toHaveAttribute('aria-disabled');
  });

  it('highlights the download entry on the download page only', async () => {
    const { router } = showFrame();
    expect(screen.getByTitle('Download App')).not.toHaveClass('bg-blue-50');
    await act(() => router.navigate('/download'));
    expect(screen.getByTitle('Download App')).toHaveClass('bg-blue-50', 'font-medium');
  });
});

/** Makes the window as narrow or wide as media queries see it. */
function windowWidth(width: number) {
  vi.stubGlobal('matchMedia', (query: string) => ({
    matches: width >= Number(/min-width: (\d+)px/.exec(query)?.[1]),
    addEventListener() {},
    removeEventListener() {},
  }));
}

describe('the sliding sidebar and the keyboard', () => {
  const main = () => screen.getByRole('main', { hidden: true });

  it('on a narrow window is inert while out of sight, and the menu button says whether it is in', async () => {
    windowWidth(600);
    showFrame();
    const user = userEvent.setup();
    const menu = screen.getByRole('button', { name: 'Menu' });
    expect(sidebar()).toHaveAttribute('inert');
    expect(menu).toHaveAttribute('aria-expanded', 'false');
    expect(menu).toHaveAttribute('aria-controls', sidebar().id);

    await user.click(menu);
    expect(sidebar()).not.toHaveAttribute('inert');
    expect(menu).toHaveAttribute('aria-expanded', 'true');
    // The content beneath the slid-in sidebar is out of reach, as under any modal layer.
    expect(main()).toHaveAttribute('inert');

    screen.getByRole('button', { name: 'Close sidebar' }).focus();
    await user.keyboard('{Escape}');
    expect(sidebar()).toHaveClass('-translate-x-full');
    expect(sidebar()).toHaveAttribute('inert');
    expect(main()).not.toHaveAttribute('inert');
  });

  it('on a wide window is never inert', async () => {
    windowWidth(1280);
    showFrame();
    expect(sidebar()).not.toHaveAttribute('inert');
    expect(main()).not.toHaveAttribute('inert');
  });
});
