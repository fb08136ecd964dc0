// The layout of every page but the sign-in callback: the header, then the content centred in a
// column of at most `maxWidth` pixels.

import type { ReactNode } from 'react';
import { PageHeader, type PageHeaderProps } from './PageHeader';
import { useUI } from './ui-context';

export interface PageLayoutProps {
  children?: ReactNode;
  hideHeader?: boolean;
  headerProps?: Omit<PageHeaderProps, 'onMenuClick'>;
  /** Pixels, or "full" for the whole width of the content column. */
  maxWidth?: number | 'full';
}

export function PageLayout({
  children,
  hideHeader = false,
  headerProps,
  maxWidth = 768,
}: PageLayoutProps) {
  const { toggleSidebar } = useUI();
  return (
    <div className="flex min-h-full flex-col">
      {!hideHeader && <PageHeader {...headerProps} onMenuClick={toggleSidebar} />}
      <div
        className="mx-auto w-full flex-1 px-8 py-12"
        style={{ maxWidth: maxWidth === 'full' ? 'none' : maxWidth }}
      >
        {children}
      </div>
    </div>
  );
}
