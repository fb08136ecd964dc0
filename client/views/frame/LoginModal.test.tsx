// The sign-in dialog in a build with a client id: the desktop sign-in's waiting state, its cancel
// and a browser that cannot be opened, the dialog closing when the sign-in comes back, and the
// keyboard (focus start, the Tab ring, Escape, the inert page, focus given back).

import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { ATTEMPT_KEY } from '../../core/sign-in';
import { installFakeShell, type FakeShell } from '../../test/fake-shell';
import { captureConsole, renderRoutes } from '../../test/render';
import { PageLayout } from '../shared/PageLayout';
import { Frame } from './Frame';

// The first test loads the whole frame, which takes seconds on a busy machine.
vi.setConfig({ testTimeout: 30000 });

vi.mock('../../core/config', async (original) => ({
  ...(await original<typeof import('../../core/config')>()),
  GOOGLE_CLIENT_ID: 'client-1',
}));

/** `refusals` answers that many code exchanges with the service's refusal first. */
function showFrame(refusals = 0) {
  captureConsole();
  let refused = 0;
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string) => {
      if (url !== '/api/auth/google') return Response.json({});
      if (refused++ < refusals) {
        return Response.json({ detail: 'The code has expired' }, { status: 400 });
      }
      return Response.json({ access_token: 'tok-1', token_type: 'bearer', user: { name: 'Ada' } });
    }),
  );
  renderRoutes([
    { element: <Frame />, children: [{ path: '/', element: <PageLayout>Home</PageLayout> }] },
  ]);
  return userEvent.setup();
}

async function continueInDesktop(shell: FakeShell, refusals = 0) {
  const user = showFrame(refusals);
  await user.click(screen.getByRole('button', { name: 'Sign In' }));
  await user.click(screen.getByRole('button', { name: 'Continue with Google' }));
  const opened = shell.calls.find((c) => c.cmd === 'openExternalUrl');
  return { user, dialog: screen.getByRole('dialog'), url: String(opened?.args.url) };
}

describe('desktop sign-in in the dialog', () => {
  it('waits for the browser with the address to copy, and cancels the attempt', async () => {
    const shell = installFakeShell();
    const { user, dialog, url } = await continueInDesktop(shell);

    expect(within(dialog).getByRole('status')).toHaveTextContent('Waiting for your browser…');
    const address = within(dialog).getByRole('textbox', { name: 'Sign-in address' });
    expect(address).toHaveValue(url);
    expect(address).toHaveFocus();
    expect(localStorage.getItem(ATTEMPT_KEY)).not.toBeNull();

    await user.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    expect(localStorage.getItem(ATTEMPT_KEY)).toBeNull();
    expect(within(dialog).getByRole('button', { name: 'Continue with Google' })).toBeVisible();
  });

  it('says so when no browser could be opened, and still offers the address', async () => {
    const shell = installFakeShell();
    shell.failNext('openExternalUrl', 'The URL could not be opened: no handler');
    const { dialog, url } = await continueInDesktop(shell);

    expect(await within(dialog).findByRole('alert')).toHaveTextContent(
      'Your browser could not be opened.',
    );
    expect(within(dialog).queryByText('Waiting for your browser…')).not.toBeInTheDocument();
    expect(within(dialog).getByRole('textbox', { name: 'Sign-in address' })).toHaveValue(url);
    // The attempt stays alive: the address pasted into a browser can still finish the sign-in.
    expect(localStorage.getItem(ATTEMPT_KEY)).not.toBeNull();
  });

  it('closes when the sign-in link comes back and succeeds', async () => {
    const shell = installFakeShell();
    const { url } = await continueInDesktop(shell);
    const state = new URL(url).searchParams.get('state');
    await waitFor(() => expect(shell.calls.some((c) => c.cmd === 'subscribe')).toBe(true));

    await act(async () =>
      shell.emit('deep-link-urls', [`quorvane://auth/callback?code=c1&state=${state}`]),
    );
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(screen.getByText('Ada')).toBeInTheDocument();
  });

  it('shows a refused code with "Try again", and still takes a later valid return', async () => {
    const shell = installFakeShell();
    const { dialog, url } = await continueInDesktop(shell, 1);
    const state = new URL(url).searchParams.get('state');
    await waitFor(() => expect(shell.calls.some((c) => c.cmd === 'subscribe')).toBe(true));
    const back = (code: string) =>
      act(async () =>
        shell.emit('deep-link-urls', [`quorvane://auth/callback?code=${code}&state=${state}`]),
      );

    await back('expired');
    expect(await within(dialog).findByRole('alert')).toHaveTextContent('The code has expired');
    expect(within(dialog).queryByText('Waiting for your browser…')).not.toBeInTheDocument();
    expect(within(dialog).getByRole('button', { name: 'Try again' })).toBeVisible();

    await back('fresh');
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(screen.getByText('Ada')).toBeInTheDocument();
  });

  it('"Try again" starts a new attempt in the browser', async () => {
    const shell = installFakeShell();
    const { user, dialog, url } = await continueInDesktop(shell, 1);
    const state = new URL(url).searchParams.get('state');
    await waitFor(() => expect(shell.calls.some((c) => c.cmd === 'subscribe')).toBe(true));
    await act(async () =>
      shell.emit('deep-link-urls', [`quorvane://auth/callback?code=x&state=${state}`]),
    );
    await user.click(await within(dialog).findByRole('button', { name: 'Try again' }));
    const opened = shell.calls.filter((c) => c.cmd === 'openExternalUrl');
    expect(opened).toHaveLength(2);
    expect(String(opened[1].args.url)).not.toBe(url);
    expect(within(dialog).getByRole('status')).toHaveTextContent('Waiting for your browser…');
  });
});

describe('the dialog and the keyboard', () => {
  it('starts on its first control, keeps Tab inside, closes on Escape and gives focus back', async () => {
    const user = showFrame();
    const signIn = screen.getByRole('button', { name: 'Sign In' });
    signIn.focus();
    await user.keyboard('{Enter}');

    const dialog = screen.getByRole('dialog', { name: 'Log in or sign up' });
    const close = within(dialog).getByRole('button', { name: 'Close' });
    const google = within(dialog).getByRole('button', { name: 'Continue with Google' });
    expect(close).toHaveFocus();
    // The page behind is out of reach while the dialog is open.
    expect(screen.getByRole('complementary', { hidden: true }).closest('[inert]')).not.toBeNull();

    await user.tab();
    expect(google).toHaveFocus();
    await user.tab();
    expect(close).toHaveFocus();
    await user.tab({ shift: true });
    expect(google).toHaveFocus();

    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(document.querySelector('[inert]')).toBeNull();
    expect(signIn).toHaveFocus();

    // The close button does the same.
    await user.keyboard('{Enter}');
    within(screen.getByRole('dialog')).getByRole('button', { name: 'Close' }).focus();
    await user.keyboard('{Enter}');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(signIn).toHaveFocus();
  });
});
