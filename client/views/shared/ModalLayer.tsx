// A modal dialog's dark layer over the whole page, placed in the body (a parent moved by a
// transform would otherwise confine a fixed layer to its box): the keyboard stays inside it,
// Escape does `onEscape`, and a click on the layer beside the dialog does `onBackdropClick`,
// for the dialogs that close that way.

import { useRef, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { useModalFocus } from './useModalFocus';

interface Props {
  onEscape(): void;
  onBackdropClick?(): void;
  /** The layer's stacking and where the dialog sits in it. */
  className: string;
  testId?: string;
  children: ReactNode;
}

export function ModalLayer({ onEscape, onBackdropClick, className, testId, children }: Props) {
  const layer = useRef<HTMLDivElement>(null);
  useModalFocus(layer, onEscape);
  return createPortal(
    <div
      ref={layer}
      data-testid={testId}
      onClick={(event) => event.target === event.currentTarget && onBackdropClick?.()}
      className={`fixed inset-0 flex justify-center bg-black/50 p-4 ${className}`}
    >
      {children}
    </div>,
    document.body,
  );
}
