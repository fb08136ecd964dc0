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

/** A copy the tree view may change freely: its local moves must not touch the loaded map. */
export function copyItems(items: TreeItems): TreeItems {
  return Object.fromEntries(
    Object.entries(items).map(([key, item]) => [
      key,
      { ...item, children: [...(item.children ?? [])] },
    ]),
  );
}
