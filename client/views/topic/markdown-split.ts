// The part of a long text that is formatted as Markdown; the rest is offered as plain text. Kept
// apart from the parser, which only the worker loads.

/** How much of a text is formatted; the rest is offered as plain text. */
export const FORMATTED_LIMIT = 64 * 1024;

/** A text split into the part that is formatted and the rest. */
export interface SplitText {
  formatted: string;
  rest: string;
}

/**
 * Splits a long text at a paragraph break (or at least a line break) before the limit, so that
 * the formatted part does not end inside a table or a list item.
 */
export function splitAtLimit(text: string, limit = FORMATTED_LIMIT): SplitText {
  if (text.length <= limit) return { formatted: text, rest: '' };
  const half = limit / 2;
  let cut = text.lastIndexOf('\n\n', limit);
  if (cut < half) cut = text.lastIndexOf('\n', limit);
  if (cut < half) cut = limit;
  return { formatted: text.slice(0, cut), rest: text.slice(cut) };
}
