// The sign-in dialog. The dark layer outside the card, the close button and Escape close it, and
// so does a completed sign-in (the user area closes it then). In the desktop window the sign-in
// goes on in the system browser: the dialog says it is waiting, offers the address to copy and a
// way to cancel, says so when no browser could be opened, and shows a refused code's reason with
// "Try again" (a later valid return of the same attempt still signs the user in).

import { useEffect, useRef, useState } from 'react';
import { cancelSignIn, SIGN_IN_FAILED_EVENT, startSignIn } from '../../core/sign-in';
import { Glyph } from '../shared/Glyph';
import { ModalLayer } from '../shared/ModalLayer';
import { GoogleMark } from './GoogleMark';

type Phase =
  | { step: 'start' }
  | { step: 'waiting' | 'failed'; url: string }
  | { step: 'refused'; url: string; reason: string };

export function LoginModal({ isOpen, onClose }: { isOpen: boolean; onClose: () => void }) {
  if (!isOpen) return null;
  return <LoginLayer onClose={onClose} />;
}

function LoginLayer({ onClose }: { onClose: () => void }) {
  const [phase, setPhase] = useState<Phase>({ step: 'start' });

  useEffect(() => {
    const refused = (event: Event) => {
      const reason = String((event as CustomEvent<string>).detail);
      setPhase((now) => (now.step === 'start' ? now : { step: 'refused', url: now.url, reason }));
    };
    window.addEventListener(SIGN_IN_FAILED_EVENT, refused);
    return () => window.removeEventListener(SIGN_IN_FAILED_EVENT, refused);
  }, []);

  const begin = async () => {
    const started = await startSignIn();
    if (!started) return;
    setPhase({ step: 'waiting', url: started.url });
    started.opened.catch(() =>
      // A later attempt or a cancel has replaced this one: its failure is old news.
      setPhase((now) =>
        now.step === 'waiting' && now.url === started.url ? { step: 'failed', url: now.url } : now,
      ),
    );
  };
  const cancel = () => {
    cancelSignIn();
    setPhase({ step: 'start' });
  };

  return (
    <ModalLayer
      onEscape={onClose}
      onBackdropClick={onClose}
      className="z-[100] items-center"
      testId="login-backdrop"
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
        {phase.step === 'start' ? (
          <>
            <p className="mb-8 text-sm text-text-muted">
              Log in to track topic updates, personalize your topics, and get smart summaries.
            </p>
            <button
              type="button"
              onClick={() => void begin()}
              className="flex w-full items-center justify-center gap-3 rounded-full border border-gray-300 bg-white px-4 py-3 text-sm font-medium transition-colors hover:bg-gray-50"
            >
              <GoogleMark />
              Continue with Google
            </button>
          </>
        ) : (
          <BrowserSignIn phase={phase} onCancel={cancel} onRetry={begin} />
        )}
      </div>
    </ModalLayer>
  );
}

function BrowserSignIn({
  phase,
  onCancel,
  onRetry,
}: {
  phase: Exclude<Phase, { step: 'start' }>;
  onCancel: () => void;
  onRetry: () => void;
}) {
  const quiet =
    'rounded-full px-4 py-2 font-medium text-text-muted transition-colors hover:bg-gray-100 hover:text-text-main';
  return (
    <div className="flex flex-col gap-4 text-left text-sm">
      {phase.step === 'waiting' && (
        <p role="status" className="flex items-center justify-center gap-2 text-text-main">
          <Glyph name="progress_activity" className="animate-spin text-lg text-gray-400" />
          Waiting for your browser…
        </p>
      )}
      {phase.step === 'failed' && (
        <p role="alert" className="text-center text-red-600">
          Your browser could not be opened. Open the address below in a browser to sign in.
        </p>
      )}
      {phase.step === 'refused' && (
        <p role="alert" className="text-center text-red-600">
          Sign-in failed: {phase.reason}
        </p>
      )}
      <AddressToCopy key={phase.url} url={phase.url} />
      <div className="flex justify-center gap-2">
        {phase.step === 'refused' && (
          <button
            type="button"
            onClick={onRetry}
            className="rounded-full bg-google-blue px-4 py-2 font-medium text-white transition-colors hover:bg-google-blue-hover"
          >
            Try again
          </button>
        )}
        <button type="button" onClick={onCancel} className={quiet}>
          Cancel
        </button>
      </div>
    </div>
  );
}

function AddressToCopy({ url }: { url: string }) {
  const field = useRef<HTMLInputElement>(null);
  const [copied, setCopied] = useState(false);
  const copy = () => {
    // Selected in any case, so that Ctrl+C works where the clipboard API is refused.
    field.current?.select();
    (navigator.clipboard?.writeText(url) ?? Promise.reject(new Error('no clipboard'))).then(
      () => setCopied(true),
      () => document.execCommand('copy') && setCopied(true),
    );
  };
  return (
    <div>
      <label htmlFor="sign-in-address" className="mb-1 block text-xs text-text-muted">
        Sign-in address
      </label>
      <div className="flex gap-2">
        <input
          ref={field}
          id="sign-in-address"
          readOnly
          autoFocus
          value={url}
          onFocus={(event) => event.currentTarget.select()}
          className="min-w-0 flex-1 rounded-lg border border-gray-300 bg-gray-50 px-2 py-1.5 font-mono text-xs text-gray-700 select-text"
        />
        <button
          type="button"
          onClick={copy}
          className="shrink-0 rounded-lg bg-google-blue px-3 py-1.5 font-medium text-white transition-colors hover:bg-google-blue-hover"
        >
          {copied ? 'Copied' : 'Copy'}
        </button>
      </div>
    </div>
  );
}
