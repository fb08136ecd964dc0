// Where a result or a starred entry opens: a Topic's page, and what on it to scroll to. Carried
// in the router's location state, so that a reload of the page shows it from the top.

export interface Reveal {
  /** `itemKey` of a feed item. */
  item?: string;
  /** Id of a chat message. */
  message?: string;
}

export function topicPlace(topicId: string | number, reveal?: Reveal) {
  return { to: `/topic/${topicId}`, state: reveal ? { reveal } : undefined };
}

export function revealOf(state: unknown): Reveal | undefined {
  const reveal = (state as { reveal?: unknown } | null)?.reveal;
  return reveal && typeof reveal === 'object' ? (reveal as Reveal) : undefined;
}
