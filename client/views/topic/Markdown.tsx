// Text from the service rendered as Markdown with the GitHub extensions, in one of two looks:
// the executive summary's or a chat answer's. The text is not trusted: raw HTML in it is shown
// as literal text (the renderer never interprets it, and no raw-HTML plugin is added), and the
// renderer's default URL filter stays on, so only relative, http(s), irc(s), mailto and xmpp
// addresses survive and a "javascript:" or "data:" link never reaches the page.

import { createElement, memo, type JSX } from 'react';
import Markdown, { type Components, type ExtraProps } from 'react-markdown';
import remarkGfm from 'remark-gfm';

type Tag = keyof JSX.IntrinsicElements;

/** An element of the rendered text with the look's classes. */
function styled(tag: Tag, className: string) {
  return function Styled({ node, ...props }: ExtraProps) {
    void node; // the syntax-tree node is for renderers, not for the page
    return createElement(tag, { ...props, className });
  };
}

// Tables get cell padding and rules in both looks: without them the columns run together.
const table = {
  table: styled('table', 'my-2 border-collapse text-left'),
  th: styled('th', 'border border-gray-200 px-2 py-1 font-semibold'),
  td: styled('td', 'border border-gray-200 px-2 py-1'),
};

const summary: Components = {
  h1: styled('h1', 'mt-4 mb-2 text-xl font-bold text-gray-900 first:mt-0'),
  h2: styled('h2', 'mb-1 text-base font-bold text-gray-900'),
  h3: styled('h3', 'mb-1 text-sm font-bold text-gray-700'),
  h4: styled('h4', 'mb-1 text-sm font-semibold text-gray-700'),
  p: styled('p', 'mb-3 last:mb-0'),
  ul: styled('ul', 'mb-3 list-outside list-disc space-y-1 pl-5 last:mb-0'),
  ol: styled('ol', 'mb-3 list-outside list-decimal space-y-1 pl-5 last:mb-0'),
  li: styled('li', 'text-gray-600'),
  strong: styled('strong', 'font-semibold text-gray-800'),
  em: styled('em', 'italic'),
  code: styled('code', 'rounded bg-gray-100 px-1 py-0.5 font-mono text-xs'),
  blockquote: styled('blockquote', 'border-l-2 border-gray-300 pl-3 text-gray-500 italic'),
  hr: styled('hr', 'my-4 border-gray-200'),
  a: styled('a', 'text-blue-600 underline'),
  ...table,
};

const chat: Components = {
  h1: styled('h1', 'my-1 text-base font-bold'),
  h2: styled('h2', 'text-sm font-bold'),
  h3: styled('h3', 'text-sm font-semibold'),
  p: styled('p', 'mb-1.5 last:mb-0'),
  ul: styled('ul', 'mb-1.5 list-outside list-disc space-y-0.5 pl-4 last:mb-0'),
  ol: styled('ol', 'mb-1.5 list-outside list-decimal space-y-0.5 pl-4 last:mb-0'),
  strong: styled('strong', 'font-semibold'),
  code: styled('code', 'rounded bg-gray-200 px-1 py-0.5 font-mono text-xs'),
  a: styled('a', 'text-blue-600 underline'),
  ...table,
};

const looks = { summary, chat };

// The footnotes' heading is shown: the renderer would otherwise keep it for screen readers only.
const rehypeOptions = { footnoteLabelProperties: {} };

// Parsed once per text: the page renders again for every frame of a research run.
export const MarkdownText = memo(function MarkdownText({
  text,
  look,
}: {
  text: string;
  look: keyof typeof looks;
}) {
  return (
    <Markdown
      remarkPlugins={[remarkGfm]}
      remarkRehypeOptions={rehypeOptions}
      components={looks[look]}
    >
      {text}
    </Markdown>
  );
});
