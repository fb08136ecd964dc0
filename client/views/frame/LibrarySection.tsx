// The "Library" section: its heading with the "Create Folder" button, and below it the place of
// the Topic tree and of the new-folder input.

import { Glyph } from '../shared/Glyph';

export function LibrarySection({ collapsed }: { collapsed: boolean }) {
  return (
    <section aria-label="Library" className="mt-6">
      {collapsed && <hr className="mx-3 mb-2 hidden border-border-subtle md:block" />}
      <div
        className={`mb-1 flex items-center justify-between px-3 ${collapsed ? 'md:hidden' : ''}`}
      >
        <h2 className="text-xs font-semibold tracking-wider text-text-muted uppercase">Library</h2>
        <button
          type="button"
          title="Create Folder"
          className="flex size-6 items-center justify-center rounded text-text-muted transition-colors hover:bg-gray-200 hover:text-text-main"
        >
          <Glyph name="add" className="text-lg" />
        </button>
      </div>
      {/* The Topic tree and the new-folder input go here. */}
    </section>
  );
}
