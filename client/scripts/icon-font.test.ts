// The icon font as the build cuts it, drawn by Chromium: every name the views use becomes its
// one-em icon, while a name that the cut left out falls back to its letters (which is how a
// missing glyph shows: as text, several ems wide). A name the font lacks fails the cut.

// The measuring function runs in the page.
/// <reference lib="dom" />

import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium, type Browser } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { cutIconFont, usedGlyphNames } from './icon-font';

// Cutting the font and starting a browser take seconds on a busy machine.
vi.setConfig({ testTimeout: 120000, hookTimeout: 120000 });

const size = 100;
let folder: string;
let browser: Browser;

beforeAll(async () => {
  folder = await mkdtemp(join(tmpdir(), 'icon-font-'));
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu'],
  });
});

afterAll(async () => {
  await browser?.close();
  await rm(folder, { recursive: true, force: true });
});

/** The width, in pixels at a font size of `size`, of each name drawn in `font`. */
async function drawnWidths(font: Buffer, names: readonly string[]) {
  const page = await browser.newPage();
  try {
    await page.setContent(`<style>
      @font-face { font-family: Icons; font-display: block;
        src: url(data:font/woff2;base64,${font.toString('base64')}) format('woff2'); }
      span { font: ${size}px Icons; font-feature-settings: 'liga'; white-space: nowrap; }
    </style>`);
    return await page.evaluate(async (names) => {
      await document.fonts.load('100px Icons', names.join(''));
      return names.map((name) => {
        const span = document.body.appendChild(document.createElement('span'));
        span.textContent = name;
        return [name, span.getBoundingClientRect().width] as const;
      });
    }, names);
  } finally {
    await page.close();
  }
}

describe('the cut icon font', () => {
  it('draws every glyph the views use as one icon, and a left-out name as text', async () => {
    const used = usedGlyphNames();
    // Glyphs of the full font that no view uses, so the cut leaves them out.
    const leftOut = ['zoom_in', 'restore_from_trash', 'saved_search'].filter(
      (name) => !used.includes(name),
    );
    const target = join(folder, 'used.woff2');
    await cutIconFont(used, target);

    const widths = new Map(await drawnWidths(await readFile(target), [...used, ...leftOut]));
    const asText = used.filter((name) => Math.abs(widths.get(name)! - size) > 0.5);
    expect(asText, 'names drawn as text').toEqual([]);
    for (const name of leftOut) expect(widths.get(name), name).toBeGreaterThan(2 * size);
  });

  it('fails on a name that the font has no glyph for', async () => {
    await expect(cutIconFont(['add', 'no_such_glyph'], join(folder, 'bad.woff2'))).rejects.toThrow(
      /no glyph for no_such_glyph/,
    );
  });
});
