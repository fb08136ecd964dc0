// The layout of every page but the sign-in callback: the header, then the content centred in a
// column of at most `maxWidth` pixels. The content scrolls below the header, which therefore
// spans the whole column: the scroll bar's reserved room never cuts its border.

import { useState, type ReactNode } from 'react';
import { HeaderlessMenuButton } from './MenuButton';
import { PageHeader, type PageHeaderProps } from './PageHeader';
import { PageScrollerContext } from './page-scroller';
import { useUI } from './ui-context';

export interface PageLayoutProps {
  children?: ReactNode;
  hideHeader?: boolean;
  headerProps?: Omit<PageHeaderProps, 'onMenuClick' | 'menuExpanded'>;
  /** Pixels, or "full" for the whole width of the content column. */
  maxWidth?: number | 'full';
}

export function PageLayout({
  children,
  hideHeader = false,
  headerProps,
  maxWidth = 768,
}: PageLayoutProps) {
  const { isMobileSidebarOpen, toggleSidebar } = useUI();
  const [scroller, setScroller] = useState<HTMLDivElement | null>(null);
  return (
    <div className="flex min-h-0 flex-1 flex-col">
      {!hideHeader && (
        <PageHeader
          {...headerProps}
          onMenuClick={toggleSidebar}
          menuExpanded={isMobileSidebarOpen}
        />
      )}
      <div
        ref={setScroller}
        className="thin-scrollbar relative min-h-0 flex-1 overflow-y-auto [scrollbar-gutter:stable]"
      >
        {hideHeader && <HeaderlessMenuButton />}
        <div
          className="mx-auto w-full px-8 py-12"
          style={{ maxWidth: maxWidth === 'full' ? 'none' : maxWidth }}
        >
          <PageScrollerContext value={scroller}>{children}</PageScrollerContext>
        </div>
      </div>
    </div>
  );
}
