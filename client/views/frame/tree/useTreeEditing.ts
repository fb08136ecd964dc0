// The tree's editing state: the two new-folder inputs, the row menu and the deletion awaiting
// confirmation. Each edit is one request; a success reloads the tree.

import { useCallback, useState } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { createTopic, deleteTopic } from '../../../core/api';
import type { FolderInputEvent, FolderInputKind } from './folderInput';
import { folderInputOutcome } from './folderInput';

/** What the menu needs of the row it was opened for. */
export interface MenuRow {
  key: string;
  title: string;
  isFolder: boolean;
  /** Opens the folder; nothing when it is open. */
  open(): void;
}

export interface MenuState {
  row: MenuRow;
  /** Window coordinates of the menu's top left corner. */
  top: number;
  left: number;
}

interface FolderInput {
  name: string;
  /** The top-level input's openness, or the subfolder input's folder. */
  open: boolean | string;
}

export function useTreeEditing(reload: () => Promise<void>, forgetLoaded: () => void) {
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const [newFolder, setNewFolder] = useState<FolderInput>({ open: false, name: '' });
  const [subfolder, setSubfolder] = useState<FolderInput>({ open: false, name: '' });
  const [menu, setMenu] = useState<MenuState>();
  const [deletion, setDeletion] = useState<{ key?: string; title: string }>({ title: '' });

  const folderEvent = async (kind: FolderInputKind, event: FolderInputEvent) => {
    const input = kind === 'top' ? newFolder : subfolder;
    const set = kind === 'top' ? setNewFolder : setSubfolder;
    const outcome = folderInputOutcome(kind, event, input.name);
    if (outcome.action === 'close') {
      set((old) => ({ open: false, name: outcome.clear ? '' : old.name }));
    } else if (outcome.action === 'submit') {
      try {
        await createTopic(
          kind === 'top'
            ? { name: input.name, icon: 'folder' }
            : { name: input.name, icon: 'folder', parent_id: Number(input.open) },
        );
      } catch (error) {
        console.error(
          kind === 'top' ? 'Failed to create folder:' : 'Failed to create subfolder:',
          error,
        );
        return;
      }
      set({ open: false, name: '' });
      await reload();
    }
  };

  const toggleMenu = useCallback((row: MenuRow, button: DOMRect) => {
    setMenu((old) =>
      old?.row.key === row.key ? undefined : { row, top: button.bottom + 4, left: button.left },
    );
  }, []);
  const closeMenu = useCallback(() => setMenu(undefined), []);

  const addSubfolder = (row: MenuRow) => {
    setSubfolder((old) => ({ ...old, open: row.key }));
    row.open();
    setMenu(undefined);
  };

  const askToDelete = (row: MenuRow) => {
    setDeletion({ key: row.key, title: row.title });
    setMenu(undefined);
  };

  const cancelDeletion = () => setDeletion({ title: '' });

  const confirmDeletion = async () => {
    const key = deletion.key;
    if (key === undefined) return;
    try {
      await deleteTopic(Number(key));
    } catch (error) {
      console.error('Failed to delete topic:', error);
      return;
    }
    if (pathname === `/topic/${key}`) void navigate('/');
    setDeletion({ title: '' });
    forgetLoaded();
    await reload();
  };

  return {
    newFolder: {
      open: newFolder.open === true,
      name: newFolder.name,
      show: () => setNewFolder((old) => ({ ...old, open: true })),
      setName: (name: string) => setNewFolder((old) => ({ ...old, name })),
      onEvent: (event: FolderInputEvent) => void folderEvent('top', event),
    },
    subfolder: {
      parent: typeof subfolder.open === 'string' ? subfolder.open : undefined,
      name: subfolder.name,
      setName: (name: string) => setSubfolder((old) => ({ ...old, name })),
      onEvent: (event: FolderInputEvent) => void folderEvent('sub', event),
    },
    menu,
    toggleMenu,
    closeMenu,
    addSubfolder,
    askToDelete,
    deletion,
    cancelDeletion,
    confirmDeletion,
  };
}

export type TreeEditing = ReturnType<typeof useTreeEditing>;
