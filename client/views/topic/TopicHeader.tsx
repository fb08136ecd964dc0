// The top of a loaded Topic: its heading tile and the status strip.

import type { ReactNode } from 'react';
import type { TopicDetail } from '../../core/records';
import { Glyph } from '../shared/Glyph';

export function TopicHeading({ topic }: { topic: TopicDetail }) {
  const subtitle = topic.intent?.expected_info;
  return (
    <div className="flex items-center gap-4">
      <div className="flex size-12 shrink-0 items-center justify-center rounded-xl bg-gray-100 text-gray-700">
        <Glyph name="monitoring" className="text-2xl" />
      </div>
      <div className="min-w-0">
        <h1 className="text-2xl font-bold break-words text-gray-900">{topic.name}</h1>
        {subtitle && <p className="mt-0.5 text-sm text-gray-500">{subtitle}</p>}
      </div>
    </div>
  );
}

function Entry({
  label,
  children,
  className = '',
}: {
  label: string;
  children: ReactNode;
  className?: string;
}) {
  return (
    <div className={className} role="group" aria-label={label}>
      <div className="text-[11px] font-semibold tracking-wider text-gray-500 uppercase">
        {label}
      </div>
      <div className="mt-1 flex items-center gap-1.5 text-sm font-medium text-gray-900">
        {children}
      </div>
    </div>
  );
}

export function StatusStrip({
  topic,
  agentRunning,
  reconnecting = false,
}: {
  topic: TopicDetail;
  agentRunning: boolean;
  /** The live view lost its stream and waits to open it again. */
  reconnecting?: boolean;
}) {
  const { status } = topic;
  return (
    <div className="my-6 flex flex-wrap items-start gap-x-10 gap-y-3 border-y border-gray-200 py-4">
      <Entry label="Status">
        {status?.active && <span className="size-2 rounded-full bg-green-500" aria-hidden="true" />}
        <span className="text-green-600">{status?.label}</span>
      </Entry>
      <Entry label="Insights Today">{topic.insights}</Entry>
      <Entry label="Last Scan">{topic.lastScan}</Entry>
      {reconnecting && (
        <Entry label="Live updates" className="ml-auto">
          <Glyph name="sync" className="animate-spin text-base text-gray-500" />
          <span className="text-gray-600" role="status">
            Reconnecting…
          </span>
        </Entry>
      )}
      {agentRunning && (
        <Entry label="Agent" className={reconnecting ? '' : 'ml-auto'}>
          <Glyph name="progress_activity" className="animate-spin text-base text-amber-600" />
          <span className="text-amber-600">Researching</span>
        </Entry>
      )}
    </div>
  );
}
