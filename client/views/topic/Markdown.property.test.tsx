// Property tests of the Markdown renderer's link filter: a link or image address with the scheme
// javascript:, data: or vbscript:, in any letter case, with characters that a browser's URL
// parser drops (tabs, line breaks, leading controls and spaces) or written with character
// references, never reaches the page as an address that a browser would follow.

import { render } from '@testing-library/react';
import fc from 'fast-check';
import { describe, expect, it, vi } from 'vitest';
import { MarkdownText } from './Markdown';
import { ELEMENT_DEPTH_LIMIT } from './markdown-tree';

const dangerous = ['javascript:', 'data:', 'vbscript:'];

/** Every letter in a random case, and each character possibly as a character reference. */
const disguised = (text: string) =>
  fc
    .tuple(
      ...[...text].map((char) =>
        fc.tuple(fc.boolean(), fc.constantFrom('plain', 'decimal', 'hex')).map(([upper, form]) => {
          const c = upper ? char.toUpperCase() : char;
          const code = c.codePointAt(0)!;
          return form === 'decimal'
            ? `&#${code};`
            : form === 'hex'
              ? `&#x${code.toString(16)};`
              : c;
        }),
      ),
    )
    .map((chars) => chars.join(''));

// What a URL parser skips: tab, LF and CR anywhere, any C0 control or space in front.
const dropped = fc.constantFrom('\t', '&#9;', '&#10;', '&#13;', '&#x0A;');
const leading = fc.constantFrom('', ' ', '&#32;', '&#1;', '&#x1f;', '\u0001');

const hostile = fc
  .tuple(
    leading,
    fc.constantFrom('javascript', 'data', 'vbscript').chain(disguised),
    fc.option(dropped, { nil: '' }),
    fc.constantFrom(':', '&#58;', '&colon;', '&#x3A;'),
    fc.constantFrom('alert(1)', 'text/html;base64,PHNjcmlwdD4=', 'msgbox(1)'),
  )
  .map((parts) => parts.join(''));

// Every place of the syntax where an address goes.
const forms = fc.constantFrom(
  (url: string) => `[link](<${url}>)`,
  (url: string) => `[link](${url})`,
  (url: string) => `[link](<${url}> "title")`,
  (url: string) => `![image](<${url}>)`,
  (url: string) => `[link][ref]\n\n[ref]: <${url}>`,
  (url: string) => `![image][ref]\n\n[ref]: ${url}`,
  (url: string) => `<${url}>`,
);

function addresses(markdown: string): string[] {
  const { container, unmount } = render(<MarkdownText text={markdown} look="summary" />);
  const found = [...container.querySelectorAll('a, img')].flatMap((element) =>
    ['href', 'src'].map((name) => element.getAttribute(name)).filter((value) => value !== null),
  );
  unmount();
  return found;
}

/** The scheme a browser would take from the address, as the URL Standard parses it. */
const scheme = (address: string) => new URL(address, 'https://app.example/').protocol;

// A hundred renders per property take seconds on a busy machine.
const timeout = 60_000;

describe('the Markdown link filter', () => {
  it(
    'never lets a javascript:, data: or vbscript: address through',
    () => {
      // React warns about every emptied image address, which is the filter doing its job.
      vi.spyOn(console, 'error').mockImplementation(() => undefined);
      fc.assert(
        fc.property(hostile, forms, (url, form) => {
          for (const address of addresses(form(url)))
            expect(dangerous).not.toContain(scheme(address));
        }),
      );
    },
    timeout,
  );

  // Without this the property above could pass because no form makes a link at all.
  it(
    'keeps an https address in any letter case in every form',
    () => {
      fc.assert(
        fc.property(disguised('https'), forms, (prefix, form) => {
          const found = addresses(form(`${prefix}://example.com/a`));
          expect(found).toHaveLength(1);
          expect(scheme(found[0])).toBe('https:');
        }),
      );
    },
    timeout,
  );
});

// Texts made of the characters that open and close Markdown's constructs, in any order: each is
// parsed in bounded depth and drawn with the renderer's own elements only, never an element
// that the text's raw HTML names.
const constructs = fc.constantFrom(
  '*',
  '**',
  '_',
  '[',
  ']',
  '(',
  ')',
  '](',
  '>',
  '> ',
  ' ',
  '  ',
  '- ',
  '1. ',
  '\n',
  '\n\n',
  '`',
  '```',
  '|',
  '|---',
  '~~',
  '#',
  '![',
  '<',
  '<script>',
  '<iframe src=x>',
  '&#1;',
  '[^1]',
  '[^1]: ',
  'www.x.co',
  'a@b.co',
  'javascript:x',
  '\t',
  'a',
  'b ',
);
const allowedTags = new Set(
  'p em strong del a img code pre blockquote ul ol li h1 h2 h3 h4 h5 h6 hr br table thead tbody tr th td input section sup button'.split(
    ' ',
  ),
);

describe('Markdown of any shape', () => {
  it(
    "is drawn within the depth limit with the renderer's elements only",
    () => {
      vi.spyOn(console, 'error').mockImplementation(() => undefined);
      fc.assert(
        fc.property(fc.array(constructs, { maxLength: 300 }), (parts) => {
          const text = parts.join('');
          const { container, unmount } = render(<MarkdownText text={text} look="chat" />);
          for (const element of container.querySelectorAll('*'))
            expect(allowedTags, element.tagName).toContain(element.tagName.toLowerCase());
          let deepest = 0;
          for (const leaf of container.querySelectorAll('*')) {
            let level = 0;
            for (let at: Element | null = leaf; at && at !== container; at = at.parentElement)
              level += 1;
            deepest = Math.max(deepest, level);
          }
          // The tree's limit, plus the table's wrapper at most.
          expect(deepest).toBeLessThanOrEqual(ELEMENT_DEPTH_LIMIT + 1);
          unmount();
        }),
        // A fixed seed, so that a failure is found again; change it to explore further.
        { seed: 20261217, numRuns: 150 },
      );
    },
    timeout,
  );
});
