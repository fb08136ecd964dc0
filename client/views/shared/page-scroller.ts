// The element in which a page's content scrolls, for lists that render only the rows in view.

import { createContext, useContext } from 'react';

export const PageScrollerContext = createContext<HTMLElement | null>(null);

/** The page's scrolling element; none outside `PageLayout` and before it has mounted. */
export const usePageScroller = () => useContext(PageScrollerContext);
