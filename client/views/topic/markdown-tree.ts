// Text from the service turned into an HTML syntax tree with the GitHub extensions, in bounded
// size: blockquote and indentation depth are capped before parsing, and elements nested deeper
// than a page can lay out become their text. It runs in the worker (markdown.worker.ts).

import type { Element, ElementContent, Root, RootContent } from 'hast';
import remarkGfm from 'remark-gfm';
import remarkParse from 'remark-parse';
import remarkRehype from 'remark-rehype';
import { unified } from 'unified';

/** The deepest blockquote nesting that is kept; further ">" markers are dropped. */
export const QUOTE_DEPTH_LIMIT = 16;
/** The deepest indentation that is kept, in columns (about 16 levels of lists). */
export const INDENT_LIMIT = 64;
/** The deepest element nesting that is drawn as elements; deeper ones become their text. */
export const ELEMENT_DEPTH_LIMIT = 32;

const QUOTE_PREFIX = /^(?:[ \t]{0,3}>)+/;

/**
 * Caps, line by line, the blockquote markers and the indentation that make containers nest:
 * thousands of levels cost the parser time and memory without end and cannot be shown anyway.
 */
export function limitNesting(text: string): string {
  return text
    .split('\n')
    .map((line) => {
      let kept = line;
      const quotes = QUOTE_PREFIX.exec(kept)?.[0];
      if (quotes) {
        const markers = quotes.split('>').length - 1;
        if (markers > QUOTE_DEPTH_LIMIT)
          kept = '>'.repeat(QUOTE_DEPTH_LIMIT) + kept.slice(quotes.length);
      }
      let columns = 0;
      let end = 0;
      while (end < kept.length && (kept[end] === ' ' || kept[end] === '\t')) {
        columns += kept[end] === '\t' ? 4 - (columns % 4) : 1;
        end += 1;
      }
      return columns > INDENT_LIMIT ? ' '.repeat(INDENT_LIMIT) + kept.slice(end) : kept;
    })
    .join('\n');
}

// The footnotes' heading is shown: the renderer would otherwise keep it for screen readers only.
// Raw HTML stays in the tree as "raw" nodes, which the page shows as literal text.
const processor = unified()
  .use(remarkParse)
  .use(remarkGfm)
  .use(remarkRehype, { allowDangerousHtml: true, footnoteLabelProperties: {} });

const textOf = (node: RootContent | ElementContent): string =>
  'value' in node ? node.value : 'children' in node ? node.children.map(textOf).join('') : '';

/** Replaces every element deeper than the limit by one text node with its text. */
function flattenDeep(parent: Root | Element, depth: number): void {
  for (let i = 0; i < parent.children.length; i += 1) {
    const child = parent.children[i];
    if (child.type !== 'element') continue;
    if (depth >= ELEMENT_DEPTH_LIMIT) {
      parent.children[i] = { type: 'text', value: textOf(child) };
    } else {
      flattenDeep(child, depth + 1);
    }
  }
}

/** Drops the source positions, which only make the tree larger to hand over. */
function dropPositions(node: Root | RootContent): void {
  delete node.position;
  if ('children' in node) node.children.forEach(dropPositions);
}

/** The HTML syntax tree of `text`, which must already be within the limits above. */
export function markdownTree(text: string): Root {
  const tree = processor.runSync(processor.parse(limitNesting(text))) as Root;
  flattenDeep(tree, 0);
  dropPositions(tree);
  return tree;
}
