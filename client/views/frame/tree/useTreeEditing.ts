// The tree's editing state: the two new-folder inputs, the row menu, the deletion awaiting
// confirmation and the reason the last edit failed. Each edit is one request; a success reloads
// the tree with the folder that received something opened.

import { useCallback, useState } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { createTopic, deleteTopic, failureReason, updateTopic } from '../../../core/api';
import { useAuth } from '../../../core/session';
import { patchFor } from './drop';
import type { FolderInputEvent, FolderInputKind } from './folderInput';
import { folderInputOutcome } from './folderInput';

const SIGNED_OUT_FOLDERS = 'Sign in to create folders';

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

export function useTreeEditing(
  reload: (openKey?: string) => Promise<void>,
  forgetLoaded: () => void,
) {
  const { isLoggedIn } = useAuth();
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const [newFolder, setNewFolder] = useState<FolderInput>({ open: false, name: '' });
  const [subfolder, setSubfolder] = useState<FolderInput>({ open: false, name: '' });
  const [menu, setMenu] = useState<MenuState>();
  const [deletion, setDeletion] = useState<{ key?: string; title: string }>({ title: '' });
  const [failure, setFailure] = useState<string>();

  const folderEvent = async (kind: FolderInputKind, event: FolderInputEvent) => {
    const input = kind === 'top' ? newFolder : subfolder;
    const set = kind === 'top' ? setNewFolder : setSubfolder;
    const outcome = folderInputOutcome(kind, event, input.name);
    if (outcome.action === 'close') {
      set((old) => ({ open: false, name: outcome.clear ? '' : old.name }));
      setFailure(undefined);
    } else if (outcome.action === 'submit') {
      // Without a session the service would only refuse: say so before asking it.
      if (!isLoggedIn) return setFailure(SIGNED_OUT_FOLDERS);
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
        setFailure(failureReason(error, SIGNED_OUT_FOLDERS));
        return;
      }
      set({ open: false, name: '' });
      setFailure(undefined);
      await reload(kind === 'sub' ? String(input.open) : undefined);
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

  const moveTo = async (row: MenuRow, place: string) => {
    setMenu(undefined);
    try {
      await updateTopic(Number(row.key), patchFor(place));
    } catch (error) {
      console.error('Failed to move topic:', error);
      setFailure(failureReason(error, 'Sign in to move topics'));
      return;
    }
    setFailure(undefined);
    await reload(place);
  };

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
    moveTo,
    failure,
    deletion,
    cancelDeletion,
    confirmDeletion,
  };
}

export type TreeEditing = ReturnType<typeof useTreeEditing>;
