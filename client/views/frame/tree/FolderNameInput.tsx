// The input row of a new folder: a folder glyph and a text field that takes the focus at once.

import type { KeyboardEvent } from 'react';
import { Glyph } from '../../shared/Glyph';
import type { FolderInputEvent } from './folderInput';

interface Props {
  value: string;
  onChange(value: string): void;
  onEvent(event: FolderInputEvent): void;
  /** Left padding in pixels. */
  indent: number;
}

export function FolderNameInput({ value, onChange, onEvent, indent }: Props) {
  const onKeyDown = (e: KeyboardEvent) => {
    // Inside the tree the tree view must not treat these keys as its own.
    e.stopPropagation();
    if (e.key === 'Enter') onEvent('enter');
    else if (e.key === 'Escape') onEvent('escape');
  };
  return (
    <div
      className="flex items-center gap-1 py-1 pr-2"
      style={{ paddingLeft: indent }}
      onClick={(e) => e.stopPropagation()}
      onMouseDown={(e) => e.stopPropagation()}
    >
      <Glyph name="folder" className="text-gray-400" style={{ fontSize: 16 }} />
      {/* The sidebar is chrome and not selectable; WebKit would not let the field be edited. */}
      <input
        autoFocus
        type="text"
        value={value}
        placeholder="Folder Name..."
        onChange={(e) => onChange(e.target.value)}
        onKeyDown={onKeyDown}
        onBlur={() => onEvent('blur')}
        className="min-w-0 flex-1 rounded border select-text border-border-subtle bg-white px-2 py-0.5 text-sm outline-none focus:border-google-blue"
      />
    </div>
  );
}
