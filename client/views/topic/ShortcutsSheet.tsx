// The sheet of the Topic page's keys, opened with "?"; Escape, a click outside or "Close" ends it.

import { ModalLayer } from '../shared/ModalLayer';

export const SHORTCUTS: [keys: string[], what: string][] = [
  [['j'], 'Next item'],
  [['k'], 'Previous item'],
  [['o', 'Enter'], 'Open the item’s link'],
  [['s'], 'Star or unstar the item'],
  [['m'], 'Mark the item read or unread'],
  [['Shift', 'A'], 'Mark all as read'],
  [['/'], 'Search'],
  [['Ctrl', 'K'], 'Search, from anywhere'],
  [['?'], 'Show these shortcuts'],
];

export function ShortcutsSheet({ onClose }: { onClose(): void }) {
  return (
    <ModalLayer onEscape={onClose} onBackdropClick={onClose} className="z-[1000] items-center">
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby="shortcuts-heading"
        className="w-full max-w-sm rounded-xl bg-white p-6 shadow-xl"
      >
        <h2 id="shortcuts-heading" className="text-lg font-semibold text-text-main">
          Keyboard shortcuts
        </h2>
        <dl className="mt-4 flex flex-col gap-2 text-sm">
          {SHORTCUTS.map(([keys, what]) => (
            <div key={what} className="flex items-center gap-4">
              <dt className="flex w-24 shrink-0 gap-1">
                {keys.map((key) => (
                  <kbd
                    key={key}
                    className="min-w-6 rounded border border-gray-300 bg-gray-50 px-1.5 py-0.5 text-center font-mono text-xs text-gray-700"
                  >
                    {key}
                  </kbd>
                ))}
              </dt>
              <dd className="text-gray-700">{what}</dd>
            </div>
          ))}
        </dl>
        <p className="mt-4 text-xs text-gray-500">Keys do nothing while you type in a field.</p>
        <div className="mt-6 flex justify-end">
          <button
            type="button"
            onClick={onClose}
            className="rounded-lg border border-border-subtle px-4 py-2 text-sm font-medium text-gray-700 hover:bg-gray-50"
          >
            Close
          </button>
        </div>
      </div>
    </ModalLayer>
  );
}
