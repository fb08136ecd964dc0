// What the tree view shows, built from the service's `TopicTree`: one item per node under an
// invisible root, and a map from every key to its parent's key.

import type { TreeItem, TreeViewState } from 'react-complex-tree';
import type { TopicNode, TopicTree } from '../../../core/records';

export const TREE_ID = 'library';
export const ROOT_KEY = 'root';

export interface TreeEntry {
  title: string;
  /** Kept from the node, not drawn. */
  icon?: string;
  /** The Topic's route; folders have none. */
  target?: string;
}

export type TreeItems = Record<string, TreeItem<TreeEntry>>;

export interface LoadedTree {
  items: TreeItems;
  /** Every key's parent key; top-level items have ROOT_KEY. */
  parents: Record<string, string>;
}

export const emptyTree: LoadedTree = { items: {}, parents: {} };

export function buildTree(tree: TopicTree): LoadedTree {
  const items: TreeItems = {};
  const parents: Record<string, string> = {};
  const add = (nodes: TopicNode[], parent: string): string[] =>
    nodes.map((node) => {
      const key = String(node.id);
      const folder = node.icon === 'folder';
      parents[key] = parent;
      items[key] = {
        index: key,
        isFolder: folder,
        children: [],
        canMove: true,
        canRename: false,
        data: {
          title: node.name,
          icon: node.icon ?? undefined,
          target: folder ? undefined : `/topic/${key}`,
        },
      };
      items[key].children = add(node.children ?? [], key);
      return key;
    });
  items[ROOT_KEY] = {
    index: ROOT_KEY,
    isFolder: true,
    children: [],
    data: { title: 'Root' },
  };
  items[ROOT_KEY].children = add(tree.roots ?? [], ROOT_KEY);
  return { items, parents };
}

/** The folders above `key`, nearest first, without the root. */
export function ancestorsOf(key: string, parents: Record<string, string>): string[] {
  const found: string[] = [];
  for (let above = parents[key]; above && above !== ROOT_KEY; above = parents[above]) {
    found.push(above);
  }
  return found;
}

/** The view state that opens the way to `key` and selects and focuses its row. */
export function viewStateFor(key: string, ancestors: string[]): TreeViewState {
  return {
    [TREE_ID]: { expandedItems: ancestors, selectedItems: [key], focusedItem: key },
  };
}

/**
 * The view state of a newly loaded tree: what `shown` (the view it replaces) had open and
 * selected, for the items that still exist; the way to `activeKey`, which is selected; and
 * `openKey` opened with the folders above it, so that an item added there is in sight.
 */
export function keptViewState(
  tree: LoadedTree,
  shown: TreeViewState | undefined,
  activeKey?: string,
  openKey?: string,
): TreeViewState {
  const before = shown?.[TREE_ID] ?? {};
  const exists = (key: string | number) => String(key) in tree.items && key !== ROOT_KEY;
  const expanded = new Set(
    (before.expandedItems ?? [])
      .map(String)
      .filter((key) => exists(key) && tree.items[key].isFolder),
  );
  let selected = (before.selectedItems ?? []).map(String).filter(exists);
  let focused =
    before.focusedItem !== undefined && exists(before.focusedItem)
      ? String(before.focusedItem)
      : undefined;
  if (activeKey !== undefined && exists(activeKey)) {
    for (const key of ancestorsOf(activeKey, tree.parents)) expanded.add(key);
    selected = [activeKey];
    focused = activeKey;
  }
  if (openKey !== undefined && exists(openKey) && tree.items[openKey].isFolder) {
    for (const key of [openKey, ...ancestorsOf(openKey, tree.parents)]) expanded.add(key);
  }
  return {
    [TREE_ID]: { expandedItems: [...expanded], selectedItems: selected, focusedItem: focused },
  };
}

/**
 * The folders `key` may move into, in the tree's order with their depth: the top level (as
 * ROOT_KEY) and every folder but the one it is in, itself and those under it.
 */
export function moveTargets(tree: LoadedTree, key: string): { key: string; depth: number }[] {
  const found: { key: string; depth: number }[] = [];
  if (tree.parents[key] !== ROOT_KEY) found.push({ key: ROOT_KEY, depth: 0 });
  const walk = (parent: string, depth: number) => {
    for (const child of (tree.items[parent]?.children ?? []).map(String)) {
      if (child === key || !tree.items[child]?.isFolder) continue;
      if (child !== tree.parents[key]) found.push({ key: child, depth });
      walk(child, depth + 1);
    }
  };
  walk(ROOT_KEY, 0);
  return found;
}

/** A copy the tree view may change freely: its local moves must not touch the loaded map. */
export function copyItems(items: TreeItems): TreeItems {
  return Object.fromEntries(
    Object.entries(items).map(([key, item]) => [
      key,
      { ...item, children: [...(item.children ?? [])] },
    ]),
  );
}
