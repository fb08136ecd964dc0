// Builds the static export that the desktop shell embeds and the web server serves: one HTML file
// per route, all loading the same app, plus under /assets/ the hashed scripts (the start page's
// bundle and one chunk per page that loads on demand), the single style sheet and the fonts.
// Build settings come from the environment of the build (see README.md).

import { createRequire } from 'node:module';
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
  'OAUTH_PKCE',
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

/**
 * Preloads the fonts that the start page draws: the icon font (its glyphs stay blank until it is
 * in) and Inter's Latin file. Otherwise the engine asks for them only when a layout first finds
 * text that uses them, after the script has rendered the page, and the first frames may show
 * blank icons and text in a fallback face. The other Inter files stay on demand.
 */
function preloadStartFonts(): Plugin {
  const startFonts = [
    /^assets\/material-symbols-outlined-.*\.woff2$/,
    /^assets\/inter-latin-wght-/,
  ];
  return {
    name: 'quorvane-preload-start-fonts',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(_, { bundle }) {
        const files = Object.keys(bundle ?? {});
        return startFonts.map((pattern) => {
          const file = files.find((name) => pattern.test(name));
          if (!file) throw new Error(`no start font matches ${pattern}`);
          return {
            tag: 'link',
            attrs: {
              rel: 'preload',
              href: `/${file}`,
              as: 'font',
              type: 'font/woff2',
              crossorigin: '',
            },
            injectTo: 'head',
          };
        });
      },
    },
  };
}

/**
 * The content security policy of every page, as a meta element first in the head: scripts,
 * connections and everything else only from the page's own origin (no inline script, no eval, no
 * plugins, no frames); images also from data: addresses and https (site icons, avatars). A favicon service
 * on plain http (the local stand-in during development) is allowed by its exact origin only.
 * Framing cannot be refused from a meta element: the servers send `frame-ancestors` themselves.
 */
function contentPolicy(faviconServiceUrl: string): string {
  const favicons = faviconServiceUrl ? new URL(faviconServiceUrl) : undefined;
  const images = ["'self'", 'data:', 'https:'];
  if (favicons && favicons.protocol !== 'https:') images.push(favicons.origin);
  return [
    "default-src 'self'",
    "script-src 'self'",
    "object-src 'none'",
    "connect-src 'self'",
    // Our pages make no frames, so nothing can be framed into them to act in their name; the
    // workers that parse Markdown come from our own origin (child-src would cover them too).
    "frame-src 'none'",
    "child-src 'none'",
    "worker-src 'self'",
    `img-src ${images.join(' ')}`,
  ].join('; ');
}

function contentPolicyMeta(policy: string): Plugin {
  return {
    name: 'quorvane-content-policy',
    apply: 'build',
    transformIndexHtml: () => [
      {
        tag: 'meta',
        attrs: { 'http-equiv': 'Content-Security-Policy', content: policy },
        injectTo: 'head-prepend',
      },
    ],
  };
}

/**
 * A worker has no `document`, yet the bundler picks each package's `browser` build for it too.
 * The Markdown parser's entity decoder has a `browser` build that decodes through the DOM: in the
 * worker it takes the package's plain build, which carries its own table.
 */
function workerWithoutDom(): Plugin {
  const plainBuilds = ['decode-named-character-reference'];
  const require = createRequire(import.meta.url);
  return {
    name: 'quorvane-worker-without-dom',
    enforce: 'pre',
    resolveId: (source) => (plainBuilds.includes(source) ? require.resolve(source) : null),
  };
}

export default defineConfig(({ mode }) => {
  const env = loadEnv(mode, import.meta.dirname, '');
  return {
    root: import.meta.dirname,
    // The tests render no style sheet, so they need no icon font either.
    plugins: [
      react(),
      tailwindcss(),
      contentPolicyMeta(contentPolicy(env.FAVICON_SERVICE_URL ?? '')),
      preloadStartFonts(),
      routeFiles(),
      ...(process.env.VITEST ? [] : [iconFont()]),
    ],
    resolve: { alias: [{ find: /^icon-font\.woff2$/, replacement: iconFontFile }] },
    worker: { plugins: () => [workerWithoutDom()] },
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
