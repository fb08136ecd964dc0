// One row of the tree: indentation, the folder's turning arrow, the title, the "More actions"
// button at the right end, then the children and, under an open folder, its new-subfolder input.

import type { ReactNode } from 'react';
import type { TreeItem, TreeItemRenderContext } from 'react-complex-tree';
import { Glyph } from '../../shared/Glyph';
import { useLibraryRows } from './libraryContext';
import type { TreeEntry } from './treeModel';

export const INDENT = 12;

interface Props {
  item: TreeItem<TreeEntry>;
  depth: number;
  children: ReactNode;
  context: TreeItemRenderContext;
}

// Titles that stand out in every tree.
const emphasised = new Set(['Stocks', 'Macro']);

export function TreeRow({ item, depth, children, context }: Props) {
  const rows = useLibraryRows();
  const key = String(item.index);
  const folder = Boolean(item.isFolder);
  const { title, target } = item.data;
  const active = !folder && target === rows.activePath;
  const menuOpen = rows.menuKey === key;

  const look = [
    // Both kinds are 32 pixels high: the tree view assumes rows of one height when it places a
    // drop.
    folder ? 'py-1 leading-6 font-medium tracking-wide' : 'py-1.5 leading-5',
    active || context.isSelected ? 'bg-gray-100' : 'hover:bg-gray-100',
    active ? 'font-medium' : '',
    emphasised.has(title) ? 'text-gray-900' : active ? 'text-text-main' : 'text-gray-700',
    context.isDraggingOver ? 'bg-blue-50 ring-1 ring-blue-400 ring-inset' : '',
  ].join(' ');

  return (
    <li {...context.itemContainerWithChildrenProps} className="list-none">
      <div {...context.itemContainerWithoutChildrenProps} className="group relative">
        <div
          {...context.interactiveElementProps}
          style={{ paddingLeft: (depth + 1) * INDENT }}
          className={`flex w-full cursor-pointer items-center rounded-md pr-8 text-sm outline-none select-none focus-visible:ring-2 focus-visible:ring-blue-400 ${look}`}
        >
          <span className="flex w-5 shrink-0 items-center">
            {folder && (
              <Glyph
                name="chevron_right"
                style={{ fontSize: 16 }}
                className={`text-gray-400 transition-transform duration-200 ${context.isExpanded ? 'rotate-90' : ''}`}
              />
            )}
          </span>
          <span className="min-w-0 truncate">{title}</span>
        </div>
        {!rows.collapsed && (
          <button
            type="button"
            title="More actions"
            aria-label="More actions"
            aria-expanded={menuOpen}
            data-more-actions=""
            onClick={(e) => {
              rows.toggleMenu(
                {
                  key,
                  title,
                  isFolder: folder,
                  open: context.isExpanded ? () => {} : context.expandItem,
                },
                e.currentTarget.getBoundingClientRect(),
              );
            }}
            className={`absolute top-1/2 right-1 size-6 -translate-y-1/2 items-center justify-center rounded text-text-muted hover:bg-gray-200 hover:text-text-main ${menuOpen ? 'flex' : 'hidden group-hover:flex'}`}
          >
            <Glyph name="more_horiz" style={{ fontSize: 18 }} />
          </button>
        )}
      </div>
      {children}
      {folder && context.isExpanded && rows.subfolderParent === key && rows.subfolderInput(depth)}
    </li>
  );
}
