// The application frame: the sidebar on the left and the scrolling content column with the
// current page. A first cut: brand and navigation only.

import { NavLink, Outlet } from 'react-router';

const navigation = [
  { title: 'Overview', glyph: 'dashboard', to: '/' },
  { title: 'Calendar', glyph: 'calendar_month', to: '/calendar' },
];

export function Frame() {
  return (
    <div className="flex h-screen overflow-hidden">
      <aside className="flex w-64 shrink-0 flex-col border-r border-border-subtle bg-sidebar-bg">
        <div className="flex items-center gap-3 px-4 py-4">
          <img src="/logo-v5.png" alt="Quorvane Logo" width={40} height={40} />
          <span className="text-xl font-bold">Quorvane</span>
        </div>
        <nav className="flex-1 px-2">
          {navigation.map(({ title, glyph, to }) => (
            <NavLink
              key={to}
              to={to}
              title={title}
              className="flex items-center gap-3 rounded-lg px-3 py-2 text-sm text-text-muted hover:bg-gray-100 hover:text-text-main"
            >
              <span className="material-symbols-outlined text-xl">{glyph}</span>
              {title}
            </NavLink>
          ))}
        </nav>
        <NavLink
          to="/download"
          title="Download App"
          className="mx-2 mb-4 flex items-center gap-3 rounded-lg px-3 py-2 text-sm text-google-blue hover:bg-blue-50"
        >
          <span className="material-symbols-outlined text-xl">download</span>
          Download App
        </NavLink>
      </aside>
      <main className="flex-1 overflow-y-auto bg-content-bg">
        <Outlet />
      </main>
    </div>
  );
}
