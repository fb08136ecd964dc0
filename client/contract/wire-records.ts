// The records as they must look on the wire, written as small checks that list every fault they
// find (with the member's path), so that a failing test names each one at once. Members beyond
// the listed ones are allowed, as the client ignores them; but a member spelled in the other
// case style than the record's (`executive_summary`, `topicName`) is a fault, and so is a null
// anywhere except where a record allows it, because the client expects absent members.

type Check = (value: unknown, at: string) => string[];

interface Member {
  check: Check;
  optional: boolean;
}

const kind =
  (name: string, test: (value: unknown) => boolean): Check =>
  (value, at) =>
    test(value) ? [] : [`${at}: expected ${name}, got ${JSON.stringify(value)}`];

export const text = kind('a string', (v) => typeof v === 'string');
export const integer = kind('an integer', (v) => Number.isInteger(v));
export const boolean = kind('a boolean', (v) => typeof v === 'boolean');
export const anyValue: Check = () => [];

export const oneOf = (...values: string[]): Check =>
  kind(`one of ${values.join(', ')}`, (v) => values.includes(v as string));

export const either =
  (...checks: Check[]): Check =>
  (value, at) => {
    const faults = checks.map((check) => check(value, at));
    return faults.some((f) => f.length === 0) ? [] : faults.flat();
  };

export const nullable =
  (check: Check): Check =>
  (value, at) =>
    value === null ? [] : check(value, at);

export const optional = (check: Check): Member => ({ check, optional: true });

export const arrayOf =
  (item: Check): Check =>
  (value, at) =>
    Array.isArray(value)
      ? value.flatMap((v, i) => item(v, `${at}[${i}]`))
      : [`${at}: expected an array, got ${JSON.stringify(value)}`];

export function record(members: Record<string, Check | Member>): Check {
  return (value, at) => {
    if (typeof value !== 'object' || value === null || Array.isArray(value)) {
      return [`${at}: expected an object, got ${JSON.stringify(value)}`];
    }
    const object = value as Record<string, unknown>;
    const faults: string[] = [];
    for (const [name, spec] of Object.entries(members)) {
      const { check, optional } =
        typeof spec === 'function' ? { check: spec, optional: false } : spec;
      if (!(name in object)) {
        if (!optional) faults.push(`${at}.${name}: missing`);
      } else {
        faults.push(...check(object[name], `${at}.${name}`));
      }
    }
    for (const name of Object.keys(object)) {
      const listed = Object.keys(members).find((m) => sameWords(m, name));
      if (listed && listed !== name) faults.push(`${at}.${name}: spelled ${listed} in the record`);
    }
    return faults;
  };
}

const sameWords = (a: string, b: string) =>
  a.replaceAll('_', '').toLowerCase() === b.replaceAll('_', '').toLowerCase();

/** Members set to null anywhere in `value`, except `task_id`, which may be null. */
export function nullMembers(value: unknown, at = '$'): string[] {
  if (Array.isArray(value)) return value.flatMap((v, i) => nullMembers(v, `${at}[${i}]`));
  if (typeof value !== 'object' || value === null) return [];
  return Object.entries(value).flatMap(([name, member]) =>
    member === null
      ? name === 'task_id'
        ? []
        : [`${at}.${name}: null`]
      : nullMembers(member, `${at}.${name}`),
  );
}

/** Every fault of `value` as the record `check`, plus its null members. */
export const wireFaults = (check: Check, value: unknown) => [
  ...check(value, '$'),
  ...nullMembers(value),
];

// The records that the service sends.

export const User = record({ name: text, picture: optional(text) });

export const LoginResponse = record({ access_token: text, user: User });

export const ErrorBody = record({ detail: optional(text) });

const topicNode = (value: unknown, at: string): string[] => TopicNode(value, at);
export const TopicNode: Check = record({
  id: integer,
  name: text,
  icon: optional(text),
  children: optional(arrayOf(topicNode)),
});

export const TopicTree = record({ roots: optional(arrayOf(TopicNode)) });

export const CreatedTopic = record({ id: integer });

// Four colours have names in the views ("blue", "gray", "purple", "green"), which give any other
// value a fallback; the demo data carries one such value on purpose.
export const Tag = record({ label: text, color: text });

export const SourceRef = record({ url: text, domain: optional(text) });

export const FeedItem = record({
  time: text,
  title: text,
  summary: text,
  sources: optional(arrayOf(SourceRef)),
  source: optional(text),
  tags: arrayOf(Tag),
});

export const TopicDetail = record({
  name: text,
  breadcrumbs: optional(arrayOf(text)),
  intent: optional(record({ expected_info: optional(text) })),
  status: record({ active: optional(boolean), label: optional(text) }),
  insights: optional(
    either(
      text,
      kind('a number', (v) => typeof v === 'number'),
    ),
  ),
  lastScan: optional(text),
  executiveSummary: record({
    text,
    points: arrayOf(text),
    agent_log: optional(arrayOf(text)),
  }),
  news: arrayOf(FeedItem),
});

export const SearchStatus = oneOf(
  'searching',
  'found',
  'crawling',
  'article_ready',
  'content_ready',
);

export const ArticleRef = record({ url: text, title: optional(text), source: optional(text) });

export const SearchProgressEntry = record({
  query: text,
  status: SearchStatus,
  articles: optional(arrayOf(ArticleRef)),
  done_urls: optional(arrayOf(text)),
  urls_to_crawl: optional(integer),
});

export const ConversationMessage = record({
  id: either(integer, text),
  role: oneOf('user', 'assistant'),
  content: text,
  metadata: optional(record({})),
  task_id: optional(nullable(text)),
  created_at: optional(text),
});

export const CalendarEvent = record({
  // The local date, optionally followed by a blank and more text.
  time: kind(
    'a YYYY-MM-DD date',
    (v) => typeof v === 'string' && /^\d{4}-\d{2}-\d{2}( |$)/.test(v),
  ),
  title: text,
  topic_name: text,
  tags: arrayOf(Tag),
});

/** The members of each event type that the client reads; other types may carry anything. */
const eventMembers: Record<string, Record<string, Check | Member>> = {
  agent_started: { query: optional(text) },
  agent_done: {},
  think: { content: anyValue },
  feed_items_updated: {},
  title_updated: { title: text },
  search_news: {
    status: SearchStatus,
    query: text,
    articles: optional(arrayOf(ArticleRef)),
    urls_to_crawl: optional(integer),
    url: optional(text),
  },
  tool_call: { tool: optional(text), args: optional(record({})) },
  phase: { name: text },
  iteration: { n: integer, max: integer },
  no_update: {},
};

export const UpdateEvent: Check = (value, at) => {
  const type = (value as { type?: unknown } | null)?.type;
  const members = typeof type === 'string' ? (eventMembers[type] ?? {}) : {};
  return record({ type: text, task_id: optional(nullable(text)), ...members })(value, at);
};
