// The tree's rows as one flat list, of which only the rows in view are in the document: a folder
// of a thousand Topics opens as quickly as one of ten. The tree view still owns expansion,
// selection, focus and drag-and-drop; each row tells assistive technology where it stands in the
// whole tree (level, position, size of its set), since most of its siblings are not there.

import { defaultRangeExtractor, useVirtualizer, type Range } from '@tanstack/react-virtual';
import {
  createContext,
  useContext,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
} from 'react';
import { INTERNALS, useTree, useTreeEnvironment, type TreeItemIndex } from 'react-complex-tree';
import { useLibraryRows } from './libraryContext';
import { ROOT_KEY } from './treeModel';

/** Every row is this high: the tree view places a drop by dividing the pointer's height by it. */
export const ROW_HEIGHT = 32;
const INPUT_HEIGHT = 36;
// Rows drawn beyond each edge of the view, so that scrolling rarely shows a gap.
const OVERSCAN = 5;
const NO_ROWS: never[] = [];

/** Where a row stands: its place in the list and in its parent's children. */
export interface RowPlacement {
  top: number;
  posinset: number;
  setsize: number;
}

const PlacementContext = createContext<RowPlacement | undefined>(undefined);
export const useRowPlacement = () => useContext(PlacementContext);

type Entry =
  | { kind: 'row'; key: TreeItemIndex; depth: number; parent: TreeItemIndex }
  | { kind: 'input'; depth: number };

/** The nearest ancestor that scrolls vertically, else the document's scroller. */
function scrollParent(element: HTMLElement): HTMLElement {
  for (let up = element.parentElement; up; up = up.parentElement) {
    if (/auto|scroll/.test(getComputedStyle(up).overflowY)) return up;
  }
  return (document.scrollingElement ?? document.documentElement) as HTMLElement;
}

export function WindowedRows() {
  const { treeId } = useTree();
  const environment = useTreeEnvironment();
  const { subfolderParent, subfolderInput, collapsed } = useLibraryRows();
  const linear = environment.linearItems[treeId] ?? NO_ROWS;
  const { focusedItem, expandedItems } = environment.viewState[treeId] ?? {};
  const { items } = environment;

  // The linear list with each row's parent, and the new-subfolder input after the last row under
  // its folder while that folder is open.
  const entries = useMemo(() => {
    const list: Entry[] = [];
    const above: TreeItemIndex[] = [];
    let inputAt: number | undefined;
    for (const { item, depth } of linear) {
      if (inputAt !== undefined && depth <= inputAt) {
        list.push({ kind: 'input', depth: inputAt });
        inputAt = undefined;
      }
      above[depth] = item;
      list.push({ kind: 'row', key: item, depth, parent: depth ? above[depth - 1] : ROOT_KEY });
      if (item === subfolderParent && expandedItems?.includes(item)) inputAt = depth;
    }
    if (inputAt !== undefined) list.push({ kind: 'input', depth: inputAt });
    return list;
  }, [linear, subfolderParent, expandedItems]);

  const listRef = useRef<HTMLUListElement>(null);
  const [scroller, setScroller] = useState<HTMLElement | null>(null);
  const [margin, setMargin] = useState(0);
  // Where the list starts in the scroller: what stands above it changes when the sidebar folds.
  useLayoutEffect(() => {
    const list = listRef.current;
    if (!list) return;
    const parent = scrollParent(list);
    const offset =
      list.getBoundingClientRect().top - parent.getBoundingClientRect().top + parent.scrollTop;
    setScroller(parent);
    setMargin(Math.round(offset));
  }, [collapsed]);

  const focusedIndex = entries.findIndex((e) => e.kind === 'row' && e.key === focusedItem);
  // eslint-disable-next-line react-hooks/incompatible-library -- the virtualizer is asked afresh on every render and nothing memoised keeps its functions.
  const virtualizer = useVirtualizer({
    count: entries.length,
    getScrollElement: () => scroller,
    estimateSize: (index) => (entries[index]?.kind === 'input' ? INPUT_HEIGHT : ROW_HEIGHT),
    getItemKey: (index) => {
      const entry = entries[index];
      return entry?.kind === 'row' ? entry.key : 'new-subfolder';
    },
    overscan: OVERSCAN,
    scrollMargin: margin,
    // The focused row and its neighbours stay in the document wherever the view is, so that the
    // keyboard always moves to a row that exists.
    rangeExtractor: (range: Range) => {
      const shown = new Set(defaultRangeExtractor(range));
      for (const index of [focusedIndex - 1, focusedIndex, focusedIndex + 1]) {
        if (index >= 0 && index < range.count) shown.add(index);
      }
      return [...shown].sort((a, b) => a - b);
    },
  });

  // A jump of the keyboard focus (Home, End) can land on a row that was not in the document: the
  // tree view then focused another row, so give the focus to the right one once it is drawn.
  // Only a row's focus moves: a new-folder input in the tree keeps its own.
  useEffect(() => {
    const tree = listRef.current?.closest('[role="tree"]');
    const active = document.activeElement;
    if (focusedItem === undefined || !active?.matches('[data-rct-item-interactive]')) return;
    const row = tree?.querySelector<HTMLElement>(
      `[data-rct-item-id="${CSS.escape(String(focusedItem))}"]`,
    );
    if (row && row !== active && tree?.contains(active)) row.focus();
  });

  const setSizes = (parent: TreeItemIndex) => items[parent]?.children ?? [];
  return (
    <ul
      ref={listRef}
      role="none"
      className="relative"
      style={{ height: virtualizer.getTotalSize() }}
    >
      {virtualizer.getVirtualItems().map((virtual) => {
        const entry = entries[virtual.index];
        const top = virtual.start - margin;
        if (entry.kind === 'input') {
          return (
            <li key={virtual.key} role="none" className="absolute inset-x-0" style={{ top }}>
              {subfolderInput(entry.depth)}
            </li>
          );
        }
        const siblings = setSizes(entry.parent);
        const placement = {
          top,
          posinset: siblings.indexOf(entry.key) + 1,
          setsize: siblings.length,
        };
        return (
          <PlacementContext key={virtual.key} value={placement}>
            <INTERNALS.TreeItemElement itemIndex={entry.key} depth={entry.depth} />
          </PlacementContext>
        );
      })}
    </ul>
  );
}
