// The row menu: a small card above everything at the place the "More actions" button gave it.
// While it is open a click anywhere else in the window closes it.

import { useEffect } from 'react';
import { createPortal } from 'react-dom';
import { OFFLINE_REASON, useConnectivity } from '../../../core/connectivity';
import { Glyph } from '../../shared/Glyph';
import type { MenuRow, MenuState } from './useTreeEditing';

interface Props {
  menu: MenuState;
  onAddSubfolder(row: MenuRow): void;
  onDelete(row: MenuRow): void;
  onClose(): void;
}

const entry =
  'flex w-full items-center gap-2 px-3 py-1.5 text-left text-sm text-gray-700 transition-colors';

export function MoreActionsMenu({ menu, onAddSubfolder, onDelete, onClose }: Props) {
  useEffect(() => {
    const closeOutside = (e: MouseEvent) => {
      // The menu's own entries decide for themselves; a row's button toggles its menu.
      if ((e.target as Element).closest?.('[data-more-actions-menu], [data-more-actions]')) return;
      onClose();
    };
    document.addEventListener('click', closeOutside);
    return () => document.removeEventListener('click', closeOutside);
  }, [onClose]);

  const { row } = menu;
  const { offline } = useConnectivity();
  return createPortal(
    <div
      role="menu"
      data-more-actions-menu=""
      style={{ top: menu.top, left: menu.left }}
      className="fixed z-[1000] min-w-[140px] rounded-lg bg-white py-1 shadow-lg ring-1 ring-black/5"
    >
      {row.isFolder && (
        <button
          type="button"
          role="menuitem"
          onClick={() => onAddSubfolder(row)}
          disabled={offline}
          title={offline ? OFFLINE_REASON : undefined}
          className={`${entry} hover:bg-gray-100 disabled:cursor-not-allowed disabled:opacity-50`}
        >
          <Glyph name="create_new_folder" style={{ fontSize: 18 }} />
          Add Subfolder
        </button>
      )}
      <button
        type="button"
        role="menuitem"
        onClick={() => onDelete(row)}
        disabled={offline}
        title={offline ? OFFLINE_REASON : undefined}
        className={`${entry} hover:bg-red-50 hover:text-red-600 disabled:cursor-not-allowed disabled:opacity-50`}
      >
        <Glyph name="delete" style={{ fontSize: 18 }} />
        Delete
      </button>
    </div>,
    document.body,
  );
}
