// The tree view of the "Library": an uncontrolled tree view, created anew for every loaded tree,
// that keeps its own expansion, selection and focus from the initial view on.

import { useEffect, useMemo, type Ref } from 'react';
import { createPortal } from 'react-dom';
import {
  InteractionMode,
  StaticTreeDataProvider,
  Tree,
  UncontrolledTreeEnvironment,
  type DraggingPosition,
  type InteractionManager,
  type TreeEnvironmentRef,
  type TreeItem,
  type TreeItemIndex,
  type TreeViewState,
} from 'react-complex-tree';
import { useNavigate } from 'react-router';
import { useConnectivity } from '../../../core/connectivity';
import { INDENT } from './libraryContext';
import { TreeRow } from './TreeRow';
import {
  copyItems,
  ROOT_KEY,
  TREE_ID,
  type LoadedTree,
  type TreeEntry,
  type TreeItems,
} from './treeModel';
import { WindowedRows } from './WindowedRows';

interface Props {
  tree: LoadedTree;
  initialView: TreeViewState;
  environment: Ref<TreeEnvironmentRef<TreeEntry>>;
  onDrop(items: TreeItem<TreeEntry>[], target: DraggingPosition): void;
}

const isMac = /mac/i.test(navigator.platform);

// A tree may hold only rows and groups, so its keyboard guide lives outside it and describes it.
const GUIDE_ID = `${TREE_ID}-keyboard-guide`;

/**
 * A click on a folder row toggles it once and one on a Topic row opens the Topic, whatever the
 * modifier keys; Shift and Ctrl (Cmd on a Mac) also extend the selection as usual.
 */
function rowClicks(open: (target: string) => void): InteractionManager {
  return {
    mode: 'library-rows',
    extends: InteractionMode.ClickItemToExpand,
    createInteractiveElementProps: (item, _treeId, actions, flags) => ({
      onClick: (e) => {
        actions.focusItem();
        const control = e.ctrlKey || (isMac && e.metaKey);
        if (e.shiftKey) actions.selectUpTo(!control);
        else if (control) {
          if (!flags.isSelected) actions.addToSelectedItems();
        } else actions.selectItem();
        if (item.isFolder) actions.toggleExpandedState();
        else if (item.data.target) open(item.data.target);
      },
      onDragStart: (e) => {
        // Some engines start a drag only when it carries data.
        e.dataTransfer.setData('text/plain', String(item.index));
        e.dataTransfer.dropEffect = 'move';
        actions.startDragging();
      },
    }),
  };
}

/** The loaded items, handed to the tree view a whole batch at once (a folder opened shows all). */
class LoadedItems extends StaticTreeDataProvider<TreeEntry> {
  private readonly items: TreeItems;
  constructor(items: TreeItems) {
    super(items);
    this.items = items;
  }
  // The default answers each item of a batch with a promise of its own.
  async getTreeItems(ids: TreeItemIndex[]) {
    return ids.map((id) => this.items[id]);
  }
}

// Enter and Space open the focused Topic, as a click does; the arrow keys stay the tree view's.
const keyboardBindings = { primaryAction: ['enter', ' '] };

export function TopicTree({ tree, initialView, environment, onDrop }: Props) {
  const navigate = useNavigate();
  const { offline } = useConnectivity();
  // The tree view moves dropped rows in its own copy; the loaded map stays as the service sent it.
  const dataProvider = useMemo(() => new LoadedItems(copyItems(tree.items)), [tree]);
  // The tree view asks for the items of the rows it draws, a batch and a render at a time; with
  // all of them at once, opening a folder draws its rows in the same render.
  useEffect(() => {
    dataProvider.onDidChangeTreeDataEmitter.emit(Object.keys(tree.items));
  }, [dataProvider, tree]);
  // The tree view reads its interaction rules once, when it is created.
  const interaction = useMemo(() => rowClicks((target) => void navigate(target)), [navigate]);

  return (
    <UncontrolledTreeEnvironment<TreeEntry>
      ref={environment}
      dataProvider={dataProvider}
      getItemTitle={(item) => item.data.title}
      viewState={initialView}
      defaultInteractionMode={interaction}
      keyboardBindings={keyboardBindings}
      onPrimaryAction={(item) => {
        if (item.data.target) void navigate(item.data.target);
      }}
      // A move needs the service: offline, rows stay where they are.
      canDragAndDrop={!offline}
      canDropOnFolder
      canReorderItems
      canDropOnNonFolder={false}
      canSearch={false}
      onDrop={onDrop}
      renderDepthOffset={INDENT}
      renderItem={(props) => <TreeRow {...props} />}
      renderItemArrow={() => null}
      renderItemTitle={({ title }) => title}
      renderTreeContainer={({ children, containerProps }) => (
        <div {...containerProps} aria-describedby={GUIDE_ID}>
          {children}
        </div>
      )}
      // No row draws its children: all rows are drawn as one flat list, of which only the part
      // in view is in the document.
      shouldRenderChildren={() => false}
      renderItemsContainer={() => <WindowedRows />}
      renderLiveDescriptorContainer={({ children }) =>
        createPortal(
          <div id={GUIDE_ID} className="sr-only select-none">
            {children}
          </div>,
          document.body,
        )
      }
      renderDragBetweenLine={({ draggingPosition, lineProps }) => (
        <div
          {...lineProps}
          data-testid="drop-line"
          style={{ left: (draggingPosition.depth + 1) * INDENT }}
          className="pointer-events-none absolute right-1 -top-px h-0.5 rounded-full bg-google-blue"
        />
      )}
    >
      <Tree treeId={TREE_ID} rootItem={ROOT_KEY} treeLabel="Library" />
    </UncontrolledTreeEnvironment>
  );
}
