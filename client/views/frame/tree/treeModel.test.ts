// The item and parent maps built from a loaded tree, and the view that opens the way to a Topic.

import { describe, expect, it } from 'vitest';
import { ancestorsOf, buildTree, copyItems, viewStateFor } from './treeModel';

const nested = {
  roots: [
    {
      id: 1,
      name: 'Markets',
      icon: 'folder',
      children: [
        { id: 2, name: 'Stocks' },
        { id: 3, name: 'Crypto', icon: 'folder', children: [{ id: 4, name: 'Bitcoin ETF flows' }] },
      ],
    },
    { id: 5, name: 'Climate policy', icon: 'public', children: null },
  ],
};

describe('buildTree', () => {
  it('maps every node under an invisible root, in order, with its parent', () => {
    const { items, parents } = buildTree(nested);
    expect(items.root).toMatchObject({
      isFolder: true,
      children: ['1', '5'],
      data: { title: 'Root' },
    });
    expect(items['1']).toEqual({
      index: '1',
      isFolder: true,
      children: ['2', '3'],
      canMove: true,
      canRename: false,
      data: { title: 'Markets', icon: 'folder', target: undefined },
    });
    // Any icon but "folder" makes a Topic; the icon is kept.
    expect(items['5']).toMatchObject({
      isFolder: false,
      children: [],
      data: { title: 'Climate policy', icon: 'public', target: '/topic/5' },
    });
    expect(parents).toEqual({ '1': 'root', '2': '1', '3': '1', '4': '3', '5': 'root' });
  });

  it.each([{}, { roots: null }, { roots: [] }])('an empty tree %j has only the root', (tree) => {
    expect(buildTree(tree).items).toEqual({
      root: { index: 'root', isFolder: true, children: [], data: { title: 'Root' } },
    });
  });

  it('opens both folders above a Topic two folders deep, and selects and focuses it', () => {
    const { parents } = buildTree(nested);
    expect(ancestorsOf('4', parents)).toEqual(['3', '1']);
    expect(ancestorsOf('5', parents)).toEqual([]);
    expect(viewStateFor('4', ancestorsOf('4', parents))).toEqual({
      library: { expandedItems: ['3', '1'], selectedItems: ['4'], focusedItem: '4' },
    });
  });

  it('a copy for the tree view leaves the loaded children alone', () => {
    const { items } = buildTree(nested);
    const copy = copyItems(items);
    copy['1'].children!.reverse();
    expect(items['1'].children).toEqual(['2', '3']);
  });
});
