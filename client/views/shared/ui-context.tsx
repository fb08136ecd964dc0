// The UI state that the frame and the pages share: whether the sidebar is slid in over the
// content on a narrow window, and whether the sign-in and search dialogs are open (a page may
// ask for them).

import { createContext, useCallback, useContext, useMemo, useState } from 'react';
import type { ReactNode } from 'react';

export interface UIState {
  isMobileSidebarOpen: boolean;
  toggleSidebar(): void;
  closeSidebar(): void;
  openSidebar(): void;
  isSignInOpen: boolean;
  setSignInOpen(open: boolean): void;
  isSearchOpen: boolean;
  setSearchOpen(open: boolean): void;
}

const UIContext = createContext<UIState | undefined>(undefined);

export function UIProvider({ children }: { children: ReactNode }) {
  const [isMobileSidebarOpen, setOpen] = useState(false);
  const [isSignInOpen, setSignInOpen] = useState(false);
  const [isSearchOpen, setSearchOpen] = useState(false);
  const toggleSidebar = useCallback(() => setOpen((open) => !open), []);
  const closeSidebar = useCallback(() => setOpen(false), []);
  const openSidebar = useCallback(() => setOpen(true), []);
  const state = useMemo(
    () => ({
      isMobileSidebarOpen,
      toggleSidebar,
      closeSidebar,
      openSidebar,
      isSignInOpen,
      setSignInOpen,
      isSearchOpen,
      setSearchOpen,
    }),
    [isMobileSidebarOpen, toggleSidebar, closeSidebar, openSidebar, isSignInOpen, isSearchOpen],
  );
  return <UIContext value={state}>{children}</UIContext>;
}

export function useUI(): UIState {
  const state = useContext(UIContext);
  if (!state) throw new Error('useUI must be used within a UIProvider');
  return state;
}
