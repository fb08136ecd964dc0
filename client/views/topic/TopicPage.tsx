// The Topic page at "/topic/{id}": the Topic's status, executive summary and aggregated feed,
// the agent's research as it happens, and the chat with the agent.

import { useEffect, useState, useSyncExternalStore } from 'react';
import { useParams } from 'react-router';
import { PageLayout } from '../shared/PageLayout';
import { AgentChat } from './AgentChat';
import { AlertToggle } from './AlertToggle';
import { AggregatedFeed } from './AggregatedFeed';
import { ExecutiveSummary } from './ExecutiveSummary';
import { SearchCards } from './SearchCards';
import { TopicStore } from './topic-store';
import { StatusStrip, TopicHeading } from './TopicHeader';
import { TopicSkeleton } from './TopicSkeleton';

/** The store of the Topic `id`, opened while the page shows it and closed when it leaves. */
function useTopicStore(id: string | undefined) {
  const [store] = useState(() => new TopicStore());
  useEffect(() => {
    // Until the router has the id, nothing is asked and the skeleton stays.
    if (id === undefined) return;
    store.open(id);
    return () => store.close();
  }, [store, id]);
  return [store, useSyncExternalStore(store.subscribe, store.getState)] as const;
}

export function TopicPage() {
  const { id } = useParams();
  const [store, state] = useTopicStore(id);
  const { topic, loading, error } = state;

  if (loading) {
    return (
      <PageLayout headerProps={{ breadcrumbs: ['Loading...'] }}>
        <TopicSkeleton />
      </PageLayout>
    );
  }
  if (error !== null || !topic) {
    return (
      <PageLayout headerProps={{ breadcrumbs: ['Error'] }}>
        <p className="py-16 text-center text-red-500">{error ?? 'Topic not found'}</p>
      </PageLayout>
    );
  }
  return (
    <PageLayout
      headerProps={{
        breadcrumbs: topic.breadcrumbs ?? [topic.name],
        actions: id !== undefined && <AlertToggle topicId={id} />,
      }}
    >
      <TopicHeading topic={topic} />
      <StatusStrip
        topic={topic}
        agentRunning={state.agentRunning}
        reconnecting={state.reconnecting}
      />
      <SearchCards blocks={state.searchBlocks} onToggle={store.toggleSearch} />
      <ExecutiveSummary
        summary={topic.executiveSummary}
        agentLog={state.agentLog}
        agentRunning={state.agentRunning}
      />
      {/* A source chosen for one Topic means nothing for the next. */}
      <AggregatedFeed key={id} news={topic.news ?? []} />
      <AgentChat
        messages={state.messages}
        pending={state.pending}
        thinking={state.thinking}
        onSend={store.send}
        onClear={store.clearHistory}
        unsent={state.unsent}
        onRetry={store.retry}
        onDismiss={store.dismiss}
      />
    </PageLayout>
  );
}
