// Search across the user's Topics: the service's full-text search, or, when the service has none
// (404) or cannot be reached, a search through the copies this device keeps.

import { ApiError, api } from './api';
import { isUnreachable } from './connectivity';
import { keptCopies, readKept } from './kept';
import type { ConversationMessage, TopicDetail, TopicNode, TopicTree } from './records';

export interface SearchResult {
  kind: 'topic' | 'item' | 'article' | 'message';
  topic_id: number | string;
  topic_name: string;
  title: string;
  /** The matched text, or a part of it around the match. */
  text: string;
  /** The feed item the result shows in, by its title and first source. */
  item?: { title: string; url?: string };
  url?: string;
  message_id?: number | string;
  role?: string;
}

export interface SearchAnswer {
  results: SearchResult[];
  /** The results come from this device's copies, not from the service. */
  local: boolean;
}

export const SEARCH_LIMIT = 50;

/** Lower case without accents, so that "Über" is found by "uber" as the service finds it. */
export function fold(text: string): string {
  return text.normalize('NFD').replace(/\p{M}/gu, '').toLowerCase();
}

/** The words of a query, folded; the service treats them alike. */
export function queryWords(query: string): string[] {
  return fold(query)
    .split(/[^\p{L}\p{N}]+/u)
    .filter((word) => word !== '');
}

/** Splits `text` into runs, marking each word that starts with one of `words`. */
export function highlightParts(text: string, words: string[]): { text: string; hit: boolean }[] {
  if (words.length === 0) return [{ text, hit: false }];
  const parts: { text: string; hit: boolean }[] = [];
  for (const run of text.split(/([\p{L}\p{N}]+)/u)) {
    if (run === '') continue;
    const folded = fold(run);
    const hit = words.some((word) => folded.startsWith(word));
    const last = parts.at(-1);
    if (last && last.hit === hit) last.text += run;
    else parts.push({ text: run, hit });
  }
  return parts;
}

/** Whether every word starts some word of the texts together. */
function matchesAll(words: string[], ...texts: (string | null | undefined)[]): boolean {
  const found = queryWords(texts.filter(Boolean).join(' '));
  return words.every((word) => found.some((seen) => seen.startsWith(word)));
}

/** Finds `query` in the copies kept on this device. */
export async function searchKept(query: string, limit = SEARCH_LIMIT): Promise<SearchResult[]> {
  const words = queryWords(query);
  if (words.length === 0) return [];
  const results: SearchResult[] = [];
  const names = new Map<string, string>();
  const walk = (nodes: TopicNode[] | null | undefined) => {
    for (const node of nodes ?? []) {
      if (node.icon !== 'folder') names.set(String(node.id), node.name);
      walk(node.children);
    }
  };
  walk((await readKept<{ data: TopicTree }>('tree'))?.data.roots);
  const topics = await keptCopies<TopicDetail>('topic:');
  for (const [key, topic] of topics) names.set(key.slice('topic:'.length), topic.name);

  for (const [id, name] of names) {
    if (matchesAll(words, name)) {
      results.push({ kind: 'topic', topic_id: id, topic_name: name, title: name, text: '' });
    }
  }
  for (const [key, topic] of topics) {
    const id = key.slice('topic:'.length);
    for (const item of topic.news ?? []) {
      if (!matchesAll(words, item.title, item.summary)) continue;
      const url = item.sources?.[0]?.url;
      results.push({
        kind: 'item',
        topic_id: id,
        topic_name: topic.name,
        title: item.title,
        text: item.summary,
        item: { title: item.title, ...(url ? { url } : {}) },
      });
    }
  }
  for (const [key, messages] of await keptCopies<ConversationMessage[]>('conversation:')) {
    const id = key.split(':')[1];
    for (const message of messages) {
      if (!matchesAll(words, message.content)) continue;
      results.push({
        kind: 'message',
        topic_id: id,
        topic_name: names.get(id) ?? '',
        title: '',
        text: message.content,
        message_id: message.id,
        role: message.role,
      });
    }
  }
  return results.slice(0, limit);
}

export async function searchTopics(query: string, limit = SEARCH_LIMIT): Promise<SearchAnswer> {
  try {
    const params = new URLSearchParams({ q: query, limit: String(limit) });
    const results = await api.get<SearchResult[]>(`/api/search?${params}`);
    return { results: Array.isArray(results) ? results : [], local: false };
  } catch (error) {
    const missing = error instanceof ApiError && error.status === 404;
    if (!missing && !isUnreachable(error)) throw error;
    return { results: await searchKept(query, limit), local: true };
  }
}

export interface TopicResults {
  topicId: string;
  topicName: string;
  results: SearchResult[];
}

/** Results grouped by Topic, the groups in the order of their best result. */
export function groupByTopic(results: SearchResult[]): TopicResults[] {
  const groups = new Map<string, TopicResults>();
  for (const result of results) {
    const topicId = String(result.topic_id);
    let group = groups.get(topicId);
    if (!group)
      groups.set(topicId, (group = { topicId, topicName: result.topic_name, results: [] }));
    group.results.push(result);
  }
  return [...groups.values()];
}
