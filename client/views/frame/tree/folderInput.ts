// The key rules of the two new-folder inputs. They differ only in what happens to the text when
// the input closes without a request: the top-level one keeps it for the next opening, the
// subfolder one clears it.

export type FolderInputKind = 'top' | 'sub';
export type FolderInputEvent = 'enter' | 'escape' | 'blur';

export type FolderInputOutcome =
  { action: 'submit' } | { action: 'close'; clear: boolean } | { action: 'none' };

export function folderInputOutcome(
  kind: FolderInputKind,
  event: FolderInputEvent,
  text: string,
): FolderInputOutcome {
  const blank = text.trim() === '';
  const close = { action: 'close', clear: kind === 'sub' } as const;
  switch (event) {
    case 'enter':
      return blank ? close : { action: 'submit' };
    case 'escape':
      return close;
    case 'blur':
      return blank ? close : { action: 'none' };
  }
}
