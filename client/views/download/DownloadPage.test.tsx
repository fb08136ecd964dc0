// The download page's installer links: each button's file on the release bucket, in the same
// window; the visitor's platform recommended; and the buttons whose file the latest release does
// not hold, by the release's list of files.

import { screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { RELEASES_URL } from '../../core/config';
import { renderView } from '../../test/render';
import { DownloadPage } from './DownloadPage';

// Nothing leaves the machine: by default the release lists no files.
beforeEach(() => {
  vi.stubGlobal(
    'fetch',
    vi.fn(async () => new Response('', { status: 404 })),
  );
});

describe('DownloadPage', () => {
  it.each([
    ['Download for macOS', 'Quorvane-latest-macos-aarch64.dmg'],
    ['Download .exe installer', 'Quorvane-latest-windows-setup.exe'],
    ['Download .msi package', 'Quorvane-latest-windows.msi'],
    ['Download .deb (Debian/Ubuntu)', 'Quorvane-latest-linux.deb'],
    ['Download .AppImage', 'Quorvane-latest-linux.AppImage'],
  ])('"%s" links to %s of the latest release', (text, file) => {
    renderView(<DownloadPage />);
    const link = screen.getByRole('link', { name: text });
    expect(link).toHaveAttribute('href', `${RELEASES_URL}/quorvane/releases/latest/${file}`);
    expect(link).not.toHaveAttribute('target');
  });

  it.each([
    ['Windows NT 10.0; Win64; x64', /Quorvane for Windows.*Download \.exe installer/, 'macOS'],
    ['X11; Linux x86_64', /Quorvane for Linux.*Download \.deb \(Debian\/Ubuntu\)/, 'Windows'],
    ['Macintosh; Intel Mac OS X 14_0', /Quorvane for macOS.*Download for macOS/, 'Windows'],
    ['X11; CrOS x86_64', /Quorvane for macOS.*Download for macOS/, 'Linux'],
  ])('on %s recommends its own installer', (platform, recommended, other) => {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(`Mozilla/5.0 (${platform})`);
    renderView(<DownloadPage />);
    expect(screen.getByText('Recommended for you').closest('section')).toHaveTextContent(
      recommended,
    );
    // The others stay on offer.
    expect(screen.getByRole('heading', { name: other, level: 3 })).toBeInTheDocument();
  });

  it('disables the buttons whose file the release does not hold', async () => {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue('Mozilla/5.0 (X11; Linux x86_64)');
    const fetch = vi.fn(async () =>
      Response.json(['Quorvane-latest-linux.deb', 'quorvane-latest.json']),
    );
    vi.stubGlobal('fetch', fetch);
    renderView(<DownloadPage />);
    await waitFor(() =>
      expect(screen.getAllByText('Not available for this release')).toHaveLength(4),
    );
    expect(fetch).toHaveBeenCalledWith(
      `${RELEASES_URL}/quorvane/releases/latest/quorvane-files.json`,
    );
    expect(screen.getByRole('link', { name: 'Download .deb (Debian/Ubuntu)' })).toBeInTheDocument();
    const appImage = screen.getByRole('button', { name: /Download \.AppImage/ });
    expect(appImage).toBeDisabled();
    expect(within(appImage).getByText('Not available for this release')).toBeInTheDocument();
    expect(screen.queryByRole('link', { name: 'Download for macOS' })).not.toBeInTheDocument();
  });

  it.each([
    ['no list', async () => new Response('missing', { status: 404 })],
    ['a list that is not one', async () => Response.json({ files: [] })],
    ['no answer', async () => Promise.reject(new TypeError('Failed to fetch'))],
  ])('with %s keeps every button as it is', async (_, answer) => {
    const fetch = vi.fn(answer);
    vi.stubGlobal('fetch', fetch);
    renderView(<DownloadPage />);
    await waitFor(() => expect(fetch).toHaveBeenCalled());
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(screen.queryByText('Not available for this release')).not.toBeInTheDocument();
    expect(screen.getAllByRole('link', { name: /^Download/ })).toHaveLength(5);
  });
});
