// The header on top of every page: the menu button and the last crumb on narrow windows, the
// breadcrumb trail on wide ones, and the share, star and help buttons on the right.

import { Fragment, type ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { Glyph } from './Glyph';
import { MenuButton } from './MenuButton';

export interface PageHeaderProps {
  onMenuClick?: () => void;
  /** Whether the sidebar that the menu button controls is slid in. */
  menuExpanded?: boolean;
  /** The bottom border: the usual subtle line, a lighter one, or none. */
  border?: keyof typeof borders;
  showBreadcrumbs?: boolean;
  showShare?: boolean;
  breadcrumbs?: string[];
  /** The page's own buttons, shown before the usual ones. */
  actions?: ReactNode;
  /** What the share button does; without it the button has no action. */
  onShare?: () => void;
  /** Whether the page's subject is starred, and how to change it; without it no action. */
  star?: { on: boolean; toggle: () => void };
}

const borders = {
  subtle: 'border-b border-border-subtle',
  light: 'border-b border-gray-100',
  none: '',
};

const iconButton =
  'flex size-8 items-center justify-center rounded-full text-text-muted transition-colors hover:bg-gray-100 hover:text-text-main';

export function PageHeader({
  onMenuClick,
  menuExpanded = false,
  border = 'subtle',
  showBreadcrumbs = true,
  showShare = true,
  breadcrumbs = [],
  actions,
  onShare,
  star,
}: PageHeaderProps) {
  const navigate = useNavigate();
  const last = breadcrumbs.at(-1);
  return (
    <header
      className={`sticky top-0 z-10 flex h-12 shrink-0 items-center gap-2 bg-white px-4 select-none ${borders[border]}`}
    >
      <MenuButton onClick={onMenuClick} expanded={menuExpanded} />
      {showBreadcrumbs && last !== undefined && (
        <span
          title={last}
          className="min-w-0 flex-1 truncate text-center text-sm font-semibold md:hidden"
        >
          {last}
        </span>
      )}
      {showBreadcrumbs && (
        <nav
          aria-label="Breadcrumbs"
          className="hidden min-w-0 flex-1 items-center gap-1 text-sm md:flex"
        >
          {breadcrumbs.map((crumb, index) => (
            <Fragment key={index}>
              {index > 0 && <Glyph name="chevron_right" className="text-base text-gray-400" />}
              {index === breadcrumbs.length - 1 ? (
                // A long name ends in an ellipsis before the buttons; the tooltip shows it whole.
                <span title={crumb} className="min-w-0 truncate font-semibold text-text-main">
                  {crumb}
                </span>
              ) : (
                <span title={crumb} className="min-w-0 shrink-[2] truncate text-text-muted">
                  {crumb}
                </span>
              )}
            </Fragment>
          ))}
        </nav>
      )}
      <div className="ml-auto flex shrink-0 items-center gap-1">
        {actions}
        {showShare && (
          <>
            {/* A button without an action says so to assistive technology. */}
            <button
              type="button"
              aria-label="Share"
              title={onShare && 'Copy a digest'}
              aria-disabled={!onShare}
              onClick={onShare}
              className={iconButton}
            >
              <Glyph name="share" className="text-xl" />
            </button>
            <button
              type="button"
              aria-label="Star"
              aria-pressed={star?.on}
              aria-disabled={!star}
              onClick={star?.toggle}
              className={`${iconButton} ${star?.on ? 'text-amber-600 hover:text-amber-600' : ''}`}
            >
              <Glyph name="star" className={`text-xl ${star?.on ? 'glyph-filled' : ''}`} />
            </button>
          </>
        )}
        <button
          type="button"
          title="Help Center"
          onClick={() => navigate('/help')}
          className={iconButton}
        >
          <Glyph name="help" className="text-xl" />
        </button>
      </div>
    </header>
  );
}
