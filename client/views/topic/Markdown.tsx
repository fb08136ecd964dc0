// Text from the service rendered as Markdown with the GitHub extensions, in one of two looks:
// the executive summary's or a chat answer's. The text is not trusted: raw HTML in it is shown
// as literal text (the parser's "raw" nodes become text), and the URL filter keeps only relative,
// http(s), irc(s), mailto and xmpp addresses, so a "javascript:" or "data:" link never reaches
// the page. Nor may its shape hold the page: it is parsed in a worker with a time limit (plain
// text until then, and for good when the limit passes), only its first part is formatted (the
// rest is plain text on request), and long tables show their rows a window at a time.

import type { Element, Root, RootContent } from 'hast';
import { toJsxRuntime, type Components } from 'hast-util-to-jsx-runtime';
import { urlAttributes } from 'html-url-attributes';
import {
  createContext,
  createElement,
  memo,
  useContext,
  useEffect,
  useMemo,
  useState,
  type JSX,
} from 'react';
import { Fragment, jsx, jsxs } from 'react/jsx-runtime';
import { defaultUrlTransform, type ExtraProps } from 'react-markdown';
import { formatInWorker, keptTree, type Formatted } from './markdown-formatter';
import { splitAtLimit } from './markdown-split';

type Tag = keyof JSX.IntrinsicElements;

/** An element of the rendered text with the look's classes. */
function styled(tag: Tag, className: string) {
  return function Styled({ node, ...props }: ExtraProps) {
    void node; // the syntax-tree node is for renderers, not for the page
    return createElement(tag, { ...props, className });
  };
}

/** How many rows of a long table are drawn at first, and how many more each request adds. */
export const TABLE_ROW_WINDOW = 100;

// Raises the row window of the text's tables.
const MoreRows = createContext<(() => void) | undefined>(undefined);

/** A table, with a button for the rows not drawn yet. */
function Table({ node, ...props }: ExtraProps & { 'data-hidden-rows'?: number }) {
  void node;
  const more = useContext(MoreRows);
  const { 'data-hidden-rows': hidden, ...rest } = props;
  return (
    <>
      <table {...rest} className="my-2 border-collapse text-left" />
      {hidden ? (
        <button type="button" onClick={more} className="mb-2 text-xs text-blue-600 underline">
          Show {Math.min(hidden, TABLE_ROW_WINDOW)} more rows of {hidden}
        </button>
      ) : null}
    </>
  );
}

// Tables get cell padding and rules in both looks: without them the columns run together.
const table = {
  table: Table,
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
type Look = keyof typeof looks;

const isElement = (node: RootContent): node is Element => node.type === 'element';

/**
 * The tree as the page draws it, copied so that the kept tree stays whole: raw HTML as its
 * literal text, addresses through the URL filter, and tables cut to `rows` body rows.
 */
function drawable<T extends Root | RootContent>(node: T, rows: number): T {
  if (node.type === 'raw') return { type: 'text', value: node.value } as T;
  if (!('children' in node)) return node;
  const copy = { ...node, children: node.children.map((child) => drawable(child, rows)) };
  if (copy.type !== 'element') return copy as T;
  const properties = { ...copy.properties };
  for (const [name, tags] of Object.entries(urlAttributes)) {
    if (Object.hasOwn(properties, name) && (tags === null || tags.includes(copy.tagName))) {
      properties[name] = defaultUrlTransform(String(properties[name] ?? ''));
    }
  }
  const tbody =
    copy.tagName === 'table'
      ? copy.children.filter(isElement).find((child) => child.tagName === 'tbody')
      : undefined;
  if (tbody) {
    const bodyRows = tbody.children.filter(isElement);
    if (bodyRows.length > rows) {
      properties.dataHiddenRows = bodyRows.length - rows;
      copy.children = copy.children.map((child) =>
        child === tbody ? { ...tbody, children: bodyRows.slice(0, rows) } : child,
      );
    }
  }
  return { ...copy, properties } as T;
}

function FormattedTree({ tree, look }: { tree: Root; look: Look }) {
  const [rows, setRows] = useState(TABLE_ROW_WINDOW);
  const content = useMemo(
    () =>
      toJsxRuntime(drawable(tree, rows), {
        Fragment,
        jsx,
        jsxs,
        components: looks[look],
        ignoreInvalidStyle: true,
        passKeys: true,
        passNode: true,
      }),
    [tree, look, rows],
  );
  return (
    <MoreRows.Provider value={() => setRows((shown) => shown + TABLE_ROW_WINDOW)}>
      {content}
    </MoreRows.Provider>
  );
}

/** How long a text waits for the worker before it is shown as plain text meanwhile. */
export const PLAIN_AFTER_MS = 400;

type Phase = 'waiting' | 'slow' | 'declined' | Formatted;

/** The formatted tree of `text` once the worker has it, or where formatting stands. */
function useFormatted(text: string): [Phase, () => void] {
  const [phase, setPhase] = useState<{ text: string; phase: Phase }>();
  useEffect(() => {
    if (keptTree(text)) return;
    const slow = setTimeout(() => setPhase({ text, phase: 'slow' }), PLAIN_AFTER_MS);
    const withdraw = formatInWorker(text, (outcome) => {
      clearTimeout(slow);
      setPhase((now) => (now?.phase === 'declined' ? now : { text, phase: outcome }));
    });
    return () => {
      clearTimeout(slow);
      withdraw();
    };
  }, [text]);
  const decline = () => setPhase({ text, phase: 'declined' });
  const own = phase?.text === text ? phase.phase : undefined;
  // A text shown as plain text by choice stays so, though its tree comes and is kept.
  const current = own === 'declined' ? own : (keptTree(text) ?? own ?? 'waiting');
  return [current, decline];
}

const noteClass = 'mb-1 text-xs text-gray-500 italic';

function PlainText({ text }: { text: string }) {
  return <p className="whitespace-pre-wrap">{text}</p>;
}

function FormattedPart({ text, look }: { text: string; look: Look }) {
  const [phase, decline] = useFormatted(text);
  if (phase === 'waiting') return null;
  if (typeof phase === 'object' && 'tree' in phase)
    return <FormattedTree tree={phase.tree} look={look} />;
  return (
    <>
      {phase === 'slow' ? (
        <p className={noteClass}>
          Formatting this text is taking a while; it is shown as plain text meanwhile.{' '}
          <button type="button" onClick={decline} className="text-blue-600 underline not-italic">
            Show as text
          </button>
        </p>
      ) : phase === 'declined' ? null : (
        <p className={noteClass}>This text is shown as plain text: it took too long to format.</p>
      )}
      <PlainText text={text} />
    </>
  );
}

// Parsed once per text: the page renders again for every frame of a research run.
export const MarkdownText = memo(function MarkdownText({
  text,
  look,
}: {
  text: string;
  look: Look;
}) {
  const { formatted, rest } = useMemo(() => splitAtLimit(text), [text]);
  const [showRest, setShowRest] = useState(false);
  return (
    <>
      <FormattedPart text={formatted} look={look} />
      {rest &&
        (showRest ? (
          <PlainText text={rest} />
        ) : (
          <button
            type="button"
            onClick={() => setShowRest(true)}
            className="text-xs text-blue-600 underline"
          >
            {look === 'chat' ? 'Show the full answer' : 'Show the full summary'}
          </button>
        ))}
    </>
  );
});
