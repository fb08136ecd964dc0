// Search across Topics, opened by Ctrl+K, "/" on a Topic page or the sidebar's search field:
// results grouped by Topic with the matched words marked; the arrow keys choose one and Enter
// opens it where it is on its Topic's page.

import { useEffect, useId, useMemo, useState } from 'react';
import { useNavigate } from 'react-router';
import { topicPlace } from '../../../core/places';
import { itemKey } from '../../../core/reader';
import {
  groupByTopic,
  highlightParts,
  queryWords,
  searchTopics,
  type SearchAnswer,
  type SearchResult,
} from '../../../core/search';
import { Glyph } from '../../shared/Glyph';
import { ModalLayer } from '../../shared/ModalLayer';

const DEBOUNCE_MS = 120;

export const LOCAL_SEARCH_NOTE =
  'The service offers no search: these results come from what this device has kept.';

function Marked({ text, words }: { text: string; words: string[] }) {
  return highlightParts(text, words).map((part, index) =>
    part.hit ? (
      <mark key={index} className="rounded-sm bg-amber-400/40 text-gray-900">
        {part.text}
      </mark>
    ) : (
      part.text
    ),
  );
}

/** Where a result opens: its Topic's page, at its item or message. */
export function placeOf(result: SearchResult) {
  if (result.item) {
    return topicPlace(result.topic_id, {
      item: itemKey({
        title: result.item.title,
        sources: result.item.url ? [{ url: result.item.url }] : [],
      }),
    });
  }
  if (result.message_id !== undefined) {
    return topicPlace(result.topic_id, { message: String(result.message_id) });
  }
  return topicPlace(result.topic_id);
}

function useSearch(query: string) {
  const [answer, setAnswer] = useState<SearchAnswer & { query: string }>();
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    if (queryWords(query).length === 0) return;
    let current = true;
    const timer = setTimeout(() => {
      searchTopics(query).then(
        (found) => {
          if (!current) return;
          setAnswer({ ...found, query });
          setFailed(false);
        },
        (error: unknown) => {
          if (!current) return;
          console.error('Search failed', error);
          setFailed(true);
        },
      );
    }, DEBOUNCE_MS);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [query]);
  const blank = queryWords(query).length === 0;
  return { answer: blank ? undefined : answer, failed: !blank && failed };
}

export function SearchDialog({ onClose }: { onClose(): void }) {
  const navigate = useNavigate();
  const [query, setQuery] = useState('');
  const [active, setActive] = useState(0);
  const { answer, failed } = useSearch(query);
  const listId = useId();
  const words = useMemo(() => queryWords(answer?.query ?? ''), [answer]);
  const groups = useMemo(() => groupByTopic(answer?.results ?? []), [answer]);
  const flat = groups.flatMap((group) => group.results);
  const chosen = Math.min(active, flat.length - 1);
  const optionId = (index: number) => `${listId}-${index}`;

  useEffect(() => {
    document.getElementById(optionId(chosen))?.scrollIntoView({ block: 'nearest' });
  });

  const open = (result: SearchResult) => {
    const { to, state } = placeOf(result);
    onClose();
    void navigate(to, { state });
  };

  const onKeyDown = (event: React.KeyboardEvent) => {
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      const step = event.key === 'ArrowDown' ? 1 : -1;
      if (flat.length > 0) setActive((chosen + step + flat.length) % flat.length);
    } else if (event.key === 'Enter' && flat[chosen]) {
      event.preventDefault();
      open(flat[chosen]);
    }
  };

  // Each group's first option in the flat order that the arrow keys follow.
  const starts = groups.map((_, g) =>
    groups.slice(0, g).reduce((sum, group) => sum + group.results.length, 0),
  );
  return (
    <ModalLayer
      onEscape={onClose}
      onBackdropClick={onClose}
      className="z-[1000] items-start pt-[10vh]"
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-label="Search"
        className="flex max-h-[75vh] w-full max-w-xl flex-col overflow-hidden rounded-xl bg-white shadow-xl"
      >
        <div className="flex items-center gap-2 border-b border-gray-200 px-4">
          <Glyph name="search" className="text-xl text-gray-500" />
          <input
            type="search"
            role="combobox"
            aria-expanded={flat.length > 0}
            aria-controls={listId}
            aria-activedescendant={flat.length > 0 ? optionId(chosen) : undefined}
            aria-autocomplete="list"
            aria-label="Search Topics, items and answers"
            placeholder="Search Topics, items and answers"
            value={query}
            onChange={(event) => {
              setQuery(event.target.value);
              setActive(0);
            }}
            onKeyDown={onKeyDown}
            className="min-w-0 flex-1 bg-transparent py-3 text-base outline-none placeholder:text-gray-400"
          />
          <kbd className="rounded border border-gray-300 px-1.5 font-mono text-xs text-gray-500">
            Esc
          </kbd>
        </div>
        <div className="thin-scrollbar overflow-y-auto">
          {answer?.local && (
            <p
              role="note"
              className="border-b border-gray-100 bg-gray-50 px-4 py-2 text-xs text-gray-600"
            >
              {LOCAL_SEARCH_NOTE}
            </p>
          )}
          {failed && <p className="px-4 py-6 text-sm text-red-600">Search failed. Try again.</p>}
          {answer && !failed && flat.length === 0 && (
            <p className="px-4 py-6 text-sm text-gray-500">{`No results for “${answer.query}”`}</p>
          )}
          <div id={listId} role="listbox" aria-label="Results" className="py-1">
            {groups.map((group, g) => (
              <div key={group.topicId} role="group" aria-label={group.topicName}>
                <div
                  role="presentation"
                  className="px-4 pt-3 pb-1 text-xs font-semibold tracking-wider text-gray-500 uppercase"
                >
                  <Marked text={group.topicName} words={words} />
                </div>
                {group.results.map((result, r) => {
                  const mine = starts[g] + r;
                  const heading = result.title || (result.role === 'user' ? 'Question' : 'Answer');
                  return (
                    <div
                      key={mine}
                      id={optionId(mine)}
                      role="option"
                      aria-selected={mine === chosen}
                      onMouseMove={() => setActive(mine)}
                      onClick={() => open(result)}
                      className={`mx-2 flex cursor-pointer gap-3 rounded-lg px-2 py-2 ${mine === chosen ? 'bg-blue-50' : ''}`}
                    >
                      <Glyph
                        name={
                          result.kind === 'topic'
                            ? 'monitoring'
                            : result.kind === 'message'
                              ? 'chat'
                              : result.kind === 'article'
                                ? 'article'
                                : 'feed'
                        }
                        className="mt-0.5 text-lg text-gray-500"
                      />
                      <div className="min-w-0">
                        <div className="truncate text-sm font-medium text-gray-900">
                          <Marked text={heading} words={words} />
                        </div>
                        {result.text && (
                          <div className="line-clamp-2 text-xs text-gray-600">
                            <Marked text={result.text} words={words} />
                          </div>
                        )}
                      </div>
                    </div>
                  );
                })}
              </div>
            ))}
          </div>
        </div>
      </div>
    </ModalLayer>
  );
}
