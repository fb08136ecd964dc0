// Every glyph that the pages draw is one the build keeps in the icon font. The build finds the
// names in the sources (scripts/glyph-names.ts); a name that reaches a glyph some other way would
// be cut from the font and shown as text, so this renders the pages and compares.

import { configure, render, screen } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { glyphNamesOf } from '../scripts/glyph-names';
import { routes } from './router';

const sources: Record<string, string> = import.meta.glob(
  ['../app/**/*.{ts,tsx}', '../views/**/*.{ts,tsx}', '!**/*.test.{ts,tsx}'],
  { query: '?raw', import: 'default', eager: true },
);
const kept = new Set(glyphNamesOf(sources));
// The tree view's chunk loads on demand, which takes seconds when the machine is busy.
configure({ asyncUtilTimeout: 10000 });

// jsdom lays nothing out: the sidebar's scroller gets a window's height, so that the tree draws
// its rows (it draws only those in view).
beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(800);
});

const demo = { name: 'Demo User', email: 'demo@example.com' };
const tree = {
  roots: [{ id: 1, name: 'Markets', icon: 'folder', children: [{ id: 2, name: 'Stocks' }] }],
};

function serviceAnswers(url: string) {
  if (url === '/api/users/me') return Response.json(demo);
  if (url === '/api/tree') return Response.json(tree);
  return Response.json([]);
}

/** The names drawn in the icon font once the page at `path` has its heading. */
async function drawnGlyphs(path: string, signedIn: boolean) {
  if (signedIn) {
    localStorage.setItem('token', 'tok');
    localStorage.setItem('user', JSON.stringify(demo));
  }
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string) => serviceAnswers(url)),
  );
  render(<RouterProvider router={createMemoryRouter(routes, { initialEntries: [path] })} />);
  await screen.findAllByRole('heading');
  if (signedIn) await screen.findByText('Markets');
  return [...document.querySelectorAll('.material-symbols-outlined')].map((e) => e.textContent);
}

describe('glyphs on the pages', () => {
  it.each([
    ['/', false],
    ['/', true],
    ['/calendar', true],
    ['/topic/2', true],
    ['/download', true],
    ['/help', true],
    ['/nowhere', true],
  ])('%s (signed in: %s) draws only glyphs the font keeps', async (path, signedIn) => {
    const drawn = await drawnGlyphs(path, signedIn);
    expect(drawn.length).toBeGreaterThan(0);
    expect(drawn.filter((name) => !kept.has(name ?? ''))).toEqual([]);
  });
});
