// The signed-in user with the sign-out button, or "Sign In", which opens the sign-in dialog.
// While the start-up check runs the user counts as signed out. A completed sign-in (a desktop
// one comes back while the dialog waits) closes the dialog.

import type { User } from '../../core/records';
import { useAuth } from '../../core/session';
import { Glyph } from '../shared/Glyph';
import { useUI } from '../shared/ui-context';
import { LoginModal } from './LoginModal';
import { collapsedRow, RowContent, rowClass } from './SidebarRow';

export function UserArea({ collapsed }: { collapsed: boolean }) {
  const { isLoggedIn, user, logout } = useAuth();
  // A page may open the dialog too (a Topic page that needs a session).
  const { isSignInOpen: signInOpen, setSignInOpen } = useUI();
  if (isLoggedIn && signInOpen) setSignInOpen(false);
  return (
    <>
      {isLoggedIn && user ? (
        <SignedInUser user={user} onLogout={logout} collapsed={collapsed} />
      ) : (
        <button
          type="button"
          title="Sign In"
          onClick={() => setSignInOpen(true)}
          className={`${rowClass} ${collapsedRow(collapsed)} text-text-muted hover:bg-gray-100 hover:text-text-main`}
        >
          <RowContent glyph="account_circle" label="Sign In" collapsed={collapsed} />
        </button>
      )}
      <LoginModal isOpen={signInOpen} onClose={() => setSignInOpen(false)} />
    </>
  );
}

function SignedInUser(props: { user: User; onLogout: () => void; collapsed: boolean }) {
  const { user, onLogout, collapsed } = props;
  const hiddenWhenCollapsed = collapsed ? 'md:hidden' : '';
  return (
    // As tall as the "Sign In" row (its 28-pixel button and 6 pixels each side), so that the
    // area does not shift at sign-in.
    <div className={`flex items-center gap-3 px-3 py-1.5 ${collapsedRow(collapsed)}`}>
      <img
        src={user.picture || '/default-avatar.png'}
        alt="User profile"
        className="size-6 shrink-0 rounded-full object-cover"
      />
      <span className={`min-w-0 flex-1 truncate text-sm ${hiddenWhenCollapsed}`}>{user.name}</span>
      <button
        type="button"
        title="Logout"
        onClick={onLogout}
        className={`flex size-7 shrink-0 items-center justify-center rounded text-text-muted transition-colors hover:bg-gray-200 hover:text-text-main ${hiddenWhenCollapsed}`}
      >
        <Glyph name="logout" className="text-lg" />
      </button>
    </div>
  );
}
