// Builds the static export that the desktop shell embeds and the web server serves: one HTML file
// per route, all loading the same app, plus under /assets/ the hashed scripts (the start page's
// bundle and one chunk per page that loads on demand), the single style sheet and the fonts.
// Build settings come from the environment of the build (see README.md).

import tailwindcss from '@tailwindcss/vite';
import react from '@vitejs/plugin-react';
import type { Plugin } from 'vite';
import { loadEnv } from 'vite';
import { defineConfig } from 'vitest/config';
import { pages } from './app/pages.ts';
import { iconFont, iconFontFile } from './scripts/icon-font.ts';

const buildSettings = [
  'GOOGLE_CLIENT_ID',
  'APP_URL',
  'OAUTH_AUTHORIZE_URL',
  'FAVICON_SERVICE_URL',
  'RELEASES_URL',
  'SUPPORT_EMAIL',
] as const;

const escapeHtml = (text: string) =>
  text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

/**
 * Writes one copy of the built index.html per route file, each with its own title, so that every
 * page of the export loads the very same script and style sheet.
 */
function routeFiles(): Plugin {
  return {
    name: 'quorvane-route-files',
    apply: 'build',
    enforce: 'post',
    generateBundle(_, bundle) {
      const index = bundle['index.html'];
      if (index?.type !== 'asset') return this.error('the build produced no index.html');
      const html = String(index.source);
      for (const { file, title } of pages) {
        const source = html.replace(/<title>.*<\/title>/, `<title>${escapeHtml(title)}</title>`);
        if (file === 'index.html') index.source = source;
        else this.emitFile({ type: 'asset', fileName: file, source });
      }
    },
  };
}

export default defineConfig(({ mode }) => {
  const env = loadEnv(mode, import.meta.dirname, '');
  return {
    root: import.meta.dirname,
    // The tests render no style sheet, so they need no icon font either.
    plugins: [react(), tailwindcss(), routeFiles(), ...(process.env.VITEST ? [] : [iconFont()])],
    resolve: { alias: [{ find: /^icon-font\.woff2$/, replacement: iconFontFile }] },
    // Only these names reach the bundle; the rest of the environment stays out of it.
    define: Object.fromEntries(
      buildSettings.map((name) => [`import.meta.env.${name}`, JSON.stringify(env[name] ?? '')]),
    ),
    build: {
      outDir: 'dist',
      emptyOutDir: true,
      // One style sheet for every page.
      cssCodeSplit: false,
    },
    test: {
      environment: 'jsdom',
      include: ['**/*.test.{ts,tsx}'],
      setupFiles: ['./test/setup.ts'],
    },
  };
});
