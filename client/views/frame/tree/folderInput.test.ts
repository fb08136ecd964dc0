// The key rules of the top-level and the subfolder input.

import { describe, expect, it } from 'vitest';
import { folderInputOutcome, type FolderInputEvent } from './folderInput';

describe('folderInputOutcome', () => {
  it.each<[FolderInputEvent, string, object, object]>([
    // event, text, top-level outcome, subfolder outcome
    ['enter', 'News', { action: 'submit' }, { action: 'submit' }],
    ['enter', '  News  ', { action: 'submit' }, { action: 'submit' }],
    ['enter', '', { action: 'close', clear: false }, { action: 'close', clear: true }],
    ['enter', ' \t ', { action: 'close', clear: false }, { action: 'close', clear: true }],
    ['escape', 'News', { action: 'close', clear: false }, { action: 'close', clear: true }],
    ['blur', 'News', { action: 'none' }, { action: 'none' }],
    ['blur', '  ', { action: 'close', clear: false }, { action: 'close', clear: true }],
  ])('%s with %j', (event, text, top, sub) => {
    expect(folderInputOutcome('top', event, text)).toEqual(top);
    expect(folderInputOutcome('sub', event, text)).toEqual(sub);
  });
});
