// The requests of a drop, computed against the tree as loaded.

import type { DraggingPosition } from 'react-complex-tree';
import { describe, expect, it } from 'vitest';
import { planDrop, type DropRequest } from './drop';
import { buildTree } from './treeModel';

// root: 10 (folder: 4, 7, 9), 20 (folder: 21), 30
const loaded = buildTree({
  roots: [
    {
      id: 10,
      name: 'P',
      icon: 'folder',
      children: [
        { id: 4, name: 'four' },
        { id: 7, name: 'seven' },
        { id: 9, name: 'nine' },
      ],
    },
    { id: 20, name: 'Q', icon: 'folder', children: [{ id: 21, name: 'twenty-one' }] },
    { id: 30, name: 'thirty' },
  ],
});

const between = (parentItem: string, childIndex: number): DraggingPosition => ({
  targetType: 'between-items',
  treeId: 'library',
  parentItem,
  childIndex,
  linePosition: 'top',
  depth: 0,
  linearIndex: 0,
});
const onto = (targetItem: string): DraggingPosition => ({
  targetType: 'item',
  treeId: 'library',
  targetItem,
  parentItem: 'root',
  depth: 0,
  linearIndex: 0,
});

describe('planDrop', () => {
  it.each<[string, string[], DraggingPosition, DropRequest[]]>([
    ['into a folder', ['30'], onto('20'), [{ kind: 'update', id: 30, patch: { parent_id: 20 } }]],
    [
      'into a folder, from a folder to the root',
      ['21'],
      onto('10'),
      [{ kind: 'update', id: 21, patch: { parent_id: 10 } }],
    ],
    [
      'after its own place in the same parent',
      ['4'],
      between('10', 2),
      [{ kind: 'reorder', ids: [7, 4, 9], parentId: 10 }],
    ],
    [
      'before its own place in the same parent',
      ['9'],
      between('10', 0),
      [{ kind: 'reorder', ids: [9, 4, 7], parentId: 10 }],
    ],
    [
      'out of a folder to the top level',
      ['7'],
      between('root', 1),
      [
        { kind: 'update', id: 7, patch: {} },
        { kind: 'reorder', ids: [10, 7, 20, 30], parentId: undefined },
      ],
    ],
    [
      "into another folder's gap",
      ['30'],
      between('20', 0),
      [
        { kind: 'update', id: 30, patch: { parent_id: 20 } },
        { kind: 'reorder', ids: [30, 21], parentId: 20 },
      ],
    ],
    [
      'several dragged: only the topmost moves',
      ['4', '9', '30'],
      between('root', 3),
      [
        { kind: 'update', id: 4, patch: {} },
        { kind: 'reorder', ids: [10, 20, 30, 4], parentId: undefined },
      ],
    ],
    [
      'onto the root of an empty tree',
      ['30'],
      { targetType: 'root', treeId: 'library', targetItem: 'root', depth: 0, linearIndex: 0 },
      [],
    ],
  ])('%s', (_, dragged, target, requests) => {
    expect(planDrop(dragged, target, loaded)).toEqual(requests);
  });
});
