// The download page's installer links: each button's file on the release bucket, in the same
// window, and the macOS card recommended whatever the platform.

import { screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { RELEASES_URL } from '../../core/config';
import { renderView } from '../../test/render';
import { DownloadPage } from './DownloadPage';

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

  it.each(['Windows NT 10.0; Win64; x64', 'X11; Linux x86_64'])(
    'recommends the macOS installer on %s',
    (platform) => {
      vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(`Mozilla/5.0 (${platform})`);
      renderView(<DownloadPage />);
      expect(screen.getByText('Recommended for you').closest('section')).toHaveTextContent(
        /Quorvane for macOS.*Download for macOS/,
      );
    },
  );
});
