// Build step: the icon font cut down to the glyphs the sources name (the whole font is 740 KiB
// for a few dozen icons). The style sheet loads it as `icon-font.woff2`, which this plugin makes
// before anything reads it. The build fails when a name has no glyph in the font.

import { execFile } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import type { Plugin } from 'vite';
import { glyphNamesOf } from './glyph-names.ts';

const clientRoot = join(import.meta.dirname, '..');
const fullFont = join(
  clientRoot,
  // The file with the weight and fill axes: a starred star is the filled form of the outline.
  '../node_modules/@fontsource-variable/material-symbols-outlined/files/material-symbols-outlined-latin-fill-normal.woff2',
);
const subsetter = join(import.meta.dirname, 'subset-icon-font.py');
const outFolder = join(clientRoot, '../node_modules/.cache/icon-font');
/** Where the style sheet's `url('icon-font.woff2')` leads. */
export const iconFontFile = join(outFolder, 'material-symbols-outlined.woff2');

// Debian's python3-fonttools is installed for the system interpreter; a python3 that comes
// earlier on PATH (pyenv, a virtual environment) may not have it.
const python = process.env.QUORVANE_PYTHON || '/usr/bin/python3';

function sourceFiles(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(entry.parentPath, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

/** Every glyph name that the app and its views use, sorted. */
export function usedGlyphNames(): string[] {
  const files = ['app', 'views'].flatMap((folder) => sourceFiles(join(clientRoot, folder)));
  return glyphNamesOf(Object.fromEntries(files.map((path) => [path, readFileSync(path, 'utf8')])));
}

/** Writes the icon font with only the glyphs of `names` to `target`; fails naming any name the
 * font lacks. */
export async function cutIconFont(names: readonly string[], target: string) {
  try {
    await promisify(execFile)(python, [subsetter, fullFont, target, ...names]);
  } catch (error) {
    const { stderr } = error as { stderr?: string };
    throw new Error(`cutting the icon font failed: ${stderr?.trim() || String(error)}`, {
      cause: error,
    });
  }
}

export function iconFont(): Plugin {
  return {
    name: 'quorvane-icon-font',
    async buildStart() {
      const names = usedGlyphNames();
      // The subset depends on the font, the names and the script that cuts it; an unchanged
      // triple reuses the last result, which keeps the development server's start quick.
      const key = createHash('sha256')
        .update(readFileSync(fullFont))
        .update(readFileSync(subsetter))
        .update(names.join('\n'))
        .digest('hex');
      const keyFile = `${iconFontFile}.key`;
      if (
        existsSync(iconFontFile) &&
        existsSync(keyFile) &&
        readFileSync(keyFile, 'utf8') === key
      ) {
        return;
      }
      mkdirSync(outFolder, { recursive: true });
      try {
        await cutIconFont(names, iconFontFile);
      } catch (error) {
        this.error((error as Error).message);
      }
      writeFileSync(keyFile, key);
      this.info(`icon font: ${names.length} glyphs`);
    },
  };
}
