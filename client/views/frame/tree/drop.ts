// What a drop asks of the service. Only the topmost dragged item moves; the reload that follows
// brings the others back from the service.

import type { DraggingPosition } from 'react-complex-tree';
import type { TopicPatch } from '../../../core/records';
import { ROOT_KEY, type LoadedTree } from './treeModel';

export type DropRequest =
  | { kind: 'update'; id: number; patch: TopicPatch }
  | { kind: 'reorder'; ids: number[]; parentId?: number };

/** The patch that moves a Topic or folder into `parent`. */
export const patchFor = (parent: string): TopicPatch =>
  parent === ROOT_KEY ? {} : { parent_id: Number(parent) };

/** The folder that receives a drop on `target`; the root for the top level. */
export function dropParent(target: DraggingPosition): string | undefined {
  if (target.targetType === 'item') return String(target.targetItem);
  if (target.targetType === 'between-items') return String(target.parentItem);
  return undefined;
}

/**
 * The requests, in the order they must be sent, for `dragged` (topmost first) dropped on
 * `target`, computed against the tree as loaded.
 */
export function planDrop(
  dragged: string[],
  target: DraggingPosition,
  loaded: LoadedTree,
): DropRequest[] {
  const moved = dragged[0];
  if (moved === undefined) return [];
  if (target.targetType === 'item') {
    return [{ kind: 'update', id: Number(moved), patch: patchFor(String(target.targetItem)) }];
  }
  if (target.targetType !== 'between-items') return [];

  const parent = String(target.parentItem);
  const requests: DropRequest[] = [];
  if (loaded.parents[moved] !== parent) {
    requests.push({ kind: 'update', id: Number(moved), patch: patchFor(parent) });
  }
  // The gap counts the children as they were, the moved item included when it was among them.
  const order = (loaded.items[parent]?.children ?? []).map(String);
  let gap = target.childIndex;
  const current = order.indexOf(moved);
  if (current !== -1) {
    order.splice(current, 1);
    if (current < gap) gap -= 1;
  }
  order.splice(gap, 0, moved);
  requests.push({
    kind: 'reorder',
    ids: order.map(Number),
    parentId: parent === ROOT_KEY ? undefined : Number(parent),
  });
  return requests;
}
