// The overview page at "/": one prompt. Enter creates a Topic named exactly as typed and opens
// its page. A refusal is explained under the prompt, which keeps the text.

import { useState, type KeyboardEvent } from 'react';
import { useNavigate } from 'react-router';
import { createTopic, failureReason } from '../../core/api';
import { announceTreeChange } from '../../core/tree-changes';
import { Glyph } from '../shared/Glyph';
import { PageLayout } from '../shared/PageLayout';

export function OverviewPage() {
  const [text, setText] = useState('');
  const [failure, setFailure] = useState<string>();
  const navigate = useNavigate();

  const onKeyDown = async (event: KeyboardEvent<HTMLInputElement>) => {
    // An Enter that confirms an input method's composition is not a submission.
    if (event.key !== 'Enter' || event.nativeEvent.isComposing || !text.trim()) return;
    try {
      const topic = await createTopic({ name: text });
      setFailure(undefined);
      announceTreeChange();
      navigate(`/topic/${topic.id}`);
    } catch (error) {
      console.error('Failed to create topic:', error);
      setFailure(failureReason(error, 'Sign in to create topics'));
    }
  };

  return (
    <PageLayout headerProps={{ showBreadcrumbs: false, showShare: false, border: 'none' }}>
      <div className="flex min-h-[60vh] flex-col items-center justify-center gap-8">
        <h1 className="text-center text-3xl font-semibold tracking-tight text-text-main">
          Quorvane, Focus on what matters
        </h1>
        <div className="flex h-14 w-full max-w-2xl items-center gap-3 rounded-full border border-gray-200 bg-white pr-2 pl-5 shadow-sm transition-colors focus-within:border-gray-300 focus-within:shadow-md">
          <Glyph name="add" className="text-2xl text-text-muted" />
          <input
            type="text"
            value={text}
            onChange={(event) => setText(event.target.value)}
            aria-describedby={failure ? 'overview-failure' : undefined}
            onKeyDown={onKeyDown}
            placeholder="Ask anything"
            aria-label="Ask anything"
            className="h-full min-w-0 flex-1 bg-transparent text-base text-text-main outline-none placeholder:text-gray-400"
          />
          <button
            type="button"
            aria-label="Voice"
            className="flex size-10 shrink-0 items-center justify-center rounded-full bg-gray-100 text-gray-700 transition-colors hover:bg-gray-200"
          >
            <Glyph name="graphic_eq" className="text-xl" />
          </button>
        </div>
        {failure && (
          <p id="overview-failure" role="alert" className="-mt-4 text-sm text-red-600">
            {failure}
          </p>
        )}
      </div>
    </PageLayout>
  );
}
