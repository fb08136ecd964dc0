// The sign-in dialog. Only the dark layer outside the card and the close button close it: in
// the desktop window it stays open while the user signs in in the system browser.

import { createPortal } from 'react-dom';
import { startSignIn } from '../../core/sign-in';
import { Glyph } from '../shared/Glyph';
import { GoogleMark } from './GoogleMark';

export function LoginModal({ isOpen, onClose }: { isOpen: boolean; onClose: () => void }) {
  if (!isOpen) return null;
  // Into the body: the sidebar that opens it is moved by a transform, which would otherwise
  // confine this fixed layer to the sidebar's box.
  return createPortal(
    <div
      data-testid="login-backdrop"
      onClick={(event) => event.target === event.currentTarget && onClose()}
      className="fixed inset-0 z-[100] flex items-center justify-center bg-black/50 p-4"
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby="login-title"
        className="relative w-full max-w-sm rounded-2xl bg-white p-8 text-center shadow-2xl"
      >
        <button
          type="button"
          aria-label="Close"
          onClick={onClose}
          className="absolute top-3 right-3 flex size-8 items-center justify-center rounded-full text-text-muted transition-colors hover:bg-gray-100 hover:text-text-main"
        >
          <Glyph name="close" className="text-xl" />
        </button>
        <h2 id="login-title" className="mb-2 text-2xl font-semibold">
          Log in or sign up
        </h2>
        <p className="mb-8 text-sm text-text-muted">
          Log in to track topic updates, personalize your topics, and get smart summaries.
        </p>
        <button
          type="button"
          onClick={() => startSignIn()}
          className="flex w-full items-center justify-center gap-3 rounded-full border border-gray-300 bg-white px-4 py-3 text-sm font-medium transition-colors hover:bg-gray-50"
        >
          <GoogleMark />
          Continue with Google
        </button>
      </div>
    </div>,
    document.body,
  );
}
