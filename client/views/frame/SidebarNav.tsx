// The navigation rows. "Alerts" exists only while signed in; "Starred" lists what the user
// starred on this machine.

import { Link } from 'react-router';
import { useAuth } from '../../core/session';
import { useUI } from '../shared/ui-context';
import { collapsedRow, RowContent, rowClass } from './SidebarRow';

const navRow = 'text-text-muted hover:bg-gray-100 hover:text-text-main';

export function SidebarNav({ collapsed }: { collapsed: boolean }) {
  const { isLoggedIn } = useAuth();
  const { closeSidebar } = useUI();
  const row = `${rowClass} ${navRow} ${collapsedRow(collapsed)}`;
  return (
    <nav aria-label="Main" className="flex flex-col gap-0.5">
      <Link to="/" title="Overview" onClick={closeSidebar} className={row}>
        <RowContent glyph="dashboard" label="Overview" collapsed={collapsed} />
      </Link>
      <Link to="/starred" title="Starred" onClick={closeSidebar} className={row}>
        <RowContent glyph="star" label="Starred" collapsed={collapsed} />
      </Link>
      {isLoggedIn && (
        <Link to="/alerts" title="Alerts" onClick={closeSidebar} className={row}>
          <RowContent glyph="notifications" label="Alerts" collapsed={collapsed} />
        </Link>
      )}
      <Link to="/calendar" title="Calendar" onClick={closeSidebar} className={row}>
        <RowContent glyph="calendar_month" label="Calendar" collapsed={collapsed} />
      </Link>
    </nav>
  );
}
