// The executive summary: while the agent writes its activity log, the log; otherwise the
// summary as Markdown and its key points.

import type { TopicDetail } from '../../core/records';
import { ActivityLog } from './ActivityLog';
import { MarkdownText } from './Markdown';
import { SectionHeading } from './SectionHeading';

type Props = {
  summary: TopicDetail['executiveSummary'];
  agentLog: string[];
  agentRunning: boolean;
};

export function ExecutiveSummary({ summary, agentLog, agentRunning }: Props) {
  const points = summary?.points ?? [];
  return (
    <section className="mb-10">
      <SectionHeading glyph="smart_toy">Executive Summary</SectionHeading>
      <div className="rounded-xl border border-gray-100 bg-gray-50 p-5 text-sm leading-relaxed text-gray-700">
        {agentLog.length > 0 ? (
          <ActivityLog lines={agentLog} running={agentRunning} />
        ) : (
          <>
            <MarkdownText text={summary?.text ?? ''} look="summary" />
            {points.length > 0 && (
              <ul className="mt-3 list-disc space-y-1 pl-5">
                {points.map((point, index) => (
                  <li key={index}>{point}</li>
                ))}
              </ul>
            )}
          </>
        )}
      </div>
    </section>
  );
}
