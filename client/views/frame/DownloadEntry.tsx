// The link to the download page, for visitors of the web deployment; the frame leaves it out
// inside the desktop window.

import { Link, useLocation } from 'react-router';
import { useUI } from '../shared/ui-context';
import { collapsedRow, RowContent, rowClass } from './SidebarRow';

export function DownloadEntry({ collapsed }: { collapsed: boolean }) {
  const { closeSidebar } = useUI();
  const here = useLocation().pathname === '/download';
  return (
    <Link
      to="/download"
      title="Download App"
      onClick={closeSidebar}
      className={`${rowClass} ${collapsedRow(collapsed)} text-google-blue hover:bg-blue-50 hover:text-google-blue-hover ${here ? 'bg-blue-50 font-medium' : ''}`}
    >
      <RowContent glyph="download" label="Download App" collapsed={collapsed} />
    </Link>
  );
}
