// A short message at the bottom of the window that goes by itself: what an action just did.

import { useCallback, useEffect, useState } from 'react';

const SHOWN_MS = 3000;

export function useToast() {
  const [message, setMessage] = useState<{ text: string; at: number } | null>(null);
  useEffect(() => {
    if (!message) return;
    const timer = setTimeout(() => setMessage(null), SHOWN_MS);
    return () => clearTimeout(timer);
  }, [message]);
  const show = useCallback((text: string) => setMessage({ text, at: Date.now() }), []);
  // The region is always there, so that screen readers hear what is put into it.
  const toast = (
    <div
      role="status"
      className="pointer-events-none fixed inset-x-0 bottom-6 z-[60] flex justify-center px-4"
    >
      {message && (
        <p className="rounded-lg bg-gray-900 px-4 py-2 text-sm text-white shadow-lg">
          {message.text}
        </p>
      )}
    </div>
  );
  return [toast, show] as const;
}
