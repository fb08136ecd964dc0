// The places in a source file where the scan finds glyph names, and the look-alikes it leaves out.

import { describe, expect, it } from 'vitest';
import { glyphNamesIn } from './glyph-names';

describe('glyphNamesIn', () => {
  it.each([
    ['a Glyph name', '<Glyph name="add" className="text-xl" />', ['add']],
    [
      'both ends of a choice',
      `<Glyph name={open ? 'expand_less' : 'expand_more'} />`,
      ['expand_less', 'expand_more'],
    ],
    ['a fallback', `<Glyph name={glyph ?? 'help'} />`, ['help']],
    ['a template without parts', '<Glyph name={`menu`} />', ['menu']],
    ['a glyph prop handed on', '<RowContent glyph="dashboard" label="Overview" />', ['dashboard']],
    ['a glyph prop in braces', `<SectionHeading glyph={'feed'}>Feed</SectionHeading>`, ['feed']],
    [
      'the text of an icon-font element',
      '<span className="material-symbols-outlined text-xl">\n  close\n</span>',
      ['close'],
    ],
    [
      'a comparison in a choice',
      `<Glyph name={stage === 'done' ? 'check_circle' : 'search'} />`,
      ['check_circle', 'search'],
    ],
    ['only the value of an and', `<Glyph name={ok && 'star'} />`, ['star']],
    // Look-alikes that are no glyphs.
    ['a name on another element', '<input name="email" />', []],
    ['a forwarded variable', '<Glyph name={name} />', []],
    ['a class on the icon element', '<Glyph name={glyph} className="text-gray-400" />', []],
    ['a call', `<Glyph name={pick('a', 'b')} />`, []],
    ['text of an ordinary element', '<span className="text-xl">close</span>', []],
  ])('%s', (_, source, names) => {
    expect([...glyphNamesIn('view.tsx', `const v = ${source};`)].sort()).toEqual(names);
  });
});
