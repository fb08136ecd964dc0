// The row menu: a small card above everything at the place the "More actions" button gave it.
// While it is open a click anywhere else in the window closes it. It takes the focus when it
// opens, the arrow keys move between its entries and Escape gives the focus back to the row;
// "Move to…" turns it into the list of the places the row may move to, so that moving needs no
// dragging.

import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { createPortal } from 'react-dom';
import { OFFLINE_REASON, useConnectivity } from '../../../core/connectivity';
import { Glyph } from '../../shared/Glyph';
import { TREE_ID } from './treeModel';
import type { MenuRow, MenuState } from './useTreeEditing';

/** A folder the row may move into; `key` is ROOT_KEY for the top level. */
export interface MovePlace {
  key: string;
  title: string;
  depth: number;
}

interface Props {
  menu: MenuState;
  places: MovePlace[];
  onAddSubfolder(row: MenuRow): void;
  onDelete(row: MenuRow): void;
  onMove(row: MenuRow, place: string): void;
  onClose(): void;
}

const entry =
  'flex w-full items-center gap-2 px-3 py-1.5 text-left text-sm text-gray-700 transition-colors disabled:cursor-not-allowed disabled:opacity-50';

function rowOf(key: string) {
  return document.querySelector<HTMLElement>(
    `[data-rct-tree="${TREE_ID}"] [data-rct-item-id="${CSS.escape(key)}"]`,
  );
}

export function MoreActionsMenu({
  menu,
  places,
  onAddSubfolder,
  onDelete,
  onMove,
  onClose,
}: Props) {
  const card = useRef<HTMLDivElement>(null);
  const [moving, setMoving] = useState(false);

  useEffect(() => {
    const closeOutside = (e: MouseEvent) => {
      // The menu's own entries decide for themselves; a row's button toggles its menu. The path
      // is the one the click found: an entry that the click replaced ("Move to…" gives way to
      // the places) is out of the document by the time the click gets here.
      const own = (node: EventTarget) =>
        node instanceof Element && node.matches('[data-more-actions-menu], [data-more-actions]');
      if (!e.composedPath().some(own)) onClose();
    };
    document.addEventListener('click', closeOutside);
    return () => document.removeEventListener('click', closeOutside);
  }, [onClose]);

  // The first entry takes the focus whenever the entries change.
  useEffect(() => {
    card.current?.querySelector<HTMLElement>('[role="menuitem"]')?.focus();
  }, [moving, menu.row.key]);

  const { row } = menu;
  const { offline } = useConnectivity();
  // Without the service no edit can be made: the entries say why.
  const unavailable = { disabled: offline, title: offline ? OFFLINE_REASON : undefined };
  const onKeyDown = (e: KeyboardEvent) => {
    const entries = [...(card.current?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? [])];
    const at = entries.indexOf(document.activeElement as HTMLElement);
    const step = { ArrowDown: 1, ArrowUp: -1 }[e.key];
    // Keys in the menu are the menu's: the tree view below must not act on them too.
    e.stopPropagation();
    if (step !== undefined) {
      e.preventDefault();
      entries[(at + step + entries.length) % entries.length]?.focus();
    } else if (e.key === 'Escape' || e.key === 'Tab') {
      e.preventDefault();
      onClose();
      rowOf(row.key)?.focus();
    }
  };

  return createPortal(
    <div
      ref={card}
      role="menu"
      aria-label={moving ? `Move "${row.title}" to` : 'More actions'}
      data-more-actions-menu=""
      onKeyDown={onKeyDown}
      onKeyUp={(e) => e.stopPropagation()}
      style={{ top: menu.top, left: menu.left }}
      className="fixed z-[1000] max-h-80 min-w-[140px] overflow-y-auto rounded-lg bg-white py-1 shadow-lg ring-1 ring-black/5"
    >
      {moving ? (
        places.map((place) => (
          <button
            key={place.key}
            type="button"
            role="menuitem"
            {...unavailable}
            onClick={() => onMove(row, place.key)}
            style={{ paddingLeft: 12 + place.depth * 12 }}
            className={`${entry} hover:bg-gray-100`}
          >
            {place.title}
          </button>
        ))
      ) : (
        <>
          {row.isFolder && (
            <button
              type="button"
              role="menuitem"
              {...unavailable}
              onClick={() => onAddSubfolder(row)}
              className={`${entry} hover:bg-gray-100`}
            >
              <Glyph name="create_new_folder" style={{ fontSize: 18 }} />
              Add Subfolder
            </button>
          )}
          {places.length > 0 && (
            <button
              type="button"
              role="menuitem"
              aria-haspopup="menu"
              onClick={() => setMoving(true)}
              className={`${entry} hover:bg-gray-100`}
            >
              <Glyph name="drive_file_move" style={{ fontSize: 18 }} />
              Move to…
            </button>
          )}
          <button
            type="button"
            role="menuitem"
            {...unavailable}
            onClick={() => onDelete(row)}
            className={`${entry} hover:bg-red-50 hover:text-red-600`}
          >
            <Glyph name="delete" style={{ fontSize: 18 }} />
            Delete
          </button>
        </>
      )}
    </div>,
    document.body,
  );
}
