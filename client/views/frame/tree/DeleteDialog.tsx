// The confirmation of a deletion. The dark layer does nothing when clicked: only the two buttons
// end the question, and Escape, which cancels. Focus starts on "Cancel".

import { ModalLayer } from '../../shared/ModalLayer';

interface Props {
  title: string;
  onCancel(): void;
  onDelete(): void;
}

export function DeleteDialog({ title, onCancel, onDelete }: Props) {
  return (
    <ModalLayer onEscape={onCancel} className="z-[1000] items-center" testId="delete-backdrop">
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby="delete-topic-heading"
        className="w-full max-w-sm rounded-xl bg-white p-6 shadow-xl"
      >
        <h2 id="delete-topic-heading" className="text-lg font-semibold text-text-main">
          Delete Topic
        </h2>
        <p className="mt-2 text-sm text-gray-600">
          {`Are you sure you want to delete "${title}"? This action cannot be undone.`}
        </p>
        <div className="mt-6 flex justify-end gap-3">
          <button
            type="button"
            onClick={onCancel}
            className="rounded-lg border border-border-subtle px-4 py-2 text-sm font-medium text-gray-700 hover:bg-gray-50"
          >
            Cancel
          </button>
          <button
            type="button"
            onClick={onDelete}
            className="rounded-lg bg-red-600 px-4 py-2 text-sm font-medium text-white hover:bg-red-700"
          >
            Delete
          </button>
        </div>
      </div>
    </ModalLayer>
  );
}
