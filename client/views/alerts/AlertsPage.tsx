// The Alerts page at "/alerts": the recent alerts, newest first, each opening its Topic, and every
// Topic of the library with a switch for its alerts.

import { useEffect, useState } from 'react';
import { Link } from 'react-router';
import { MAX_ALERT_TOPICS, setTopicAlerts, useAlerts, type Alert } from '../../core/alerts';
import { getTree } from '../../core/api';
import { onRecovered } from '../../core/connectivity';
import type { TopicNode } from '../../core/records';
import { useAuth } from '../../core/session';
import { isDesktopShell } from '../../core/shell-bridge';
import { Glyph } from '../shared/Glyph';
import { PageLayout } from '../shared/PageLayout';

interface TopicEntry {
  id: string;
  name: string;
  path: string;
}

/** Every Topic of the tree (folders left out), in tree order, with the folders above it. */
export function topicsOf(
  nodes: TopicNode[] | null | undefined,
  above: string[] = [],
): TopicEntry[] {
  return (nodes ?? []).flatMap((node) =>
    node.icon === 'folder'
      ? topicsOf(node.children, [...above, node.name])
      : [{ id: String(node.id), name: node.name, path: above.join(' / ') }],
  );
}

function useTopics() {
  const [topics, setTopics] = useState<TopicEntry[] | null>(null);
  useEffect(() => {
    let active = true;
    const load = () =>
      getTree().then(
        (tree) => active && setTopics(topicsOf(tree.roots)),
        () => active && setTopics((shown) => shown ?? []),
      );
    void load();
    const stop = onRecovered(() => void load());
    return () => {
      active = false;
      stop();
    };
  }, []);
  return topics;
}

function Switch({ on, label, onChange }: { on: boolean; label: string; onChange: () => void }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      aria-label={label}
      onClick={onChange}
      className={`relative inline-flex h-6 w-11 shrink-0 items-center rounded-full transition-colors ${on ? 'bg-blue-600' : 'bg-gray-300'}`}
    >
      <span
        className={`inline-block size-5 rounded-full bg-white shadow transition-transform ${on ? 'translate-x-[22px]' : 'translate-x-0.5'}`}
      />
    </button>
  );
}

function timeOf(at: number) {
  return new Date(at).toLocaleString([], { dateStyle: 'medium', timeStyle: 'short' });
}

function RecentAlert({ alert }: { alert: Alert }) {
  const [count, headline] = alert.body.split('\n');
  return (
    <li>
      <Link
        to={`/topic/${encodeURIComponent(alert.topicId)}`}
        className="flex items-start gap-3 rounded-lg px-3 py-2.5 transition-colors hover:bg-gray-50"
      >
        <Glyph name="notifications" className="mt-0.5 text-lg text-blue-600" />
        <div className="min-w-0 flex-1">
          <div className="flex flex-wrap items-baseline justify-between gap-x-3">
            <span className="font-medium text-gray-900">{alert.title}</span>
            <span className="text-xs text-gray-500">{timeOf(alert.at)}</span>
          </div>
          <div className="text-sm text-gray-600">{count}</div>
          {headline && <div className="truncate text-sm text-gray-500">{headline}</div>}
        </div>
      </Link>
    </li>
  );
}

/** In a browser, notifications need the user's leave; the page asks for it and says why. */
function BrowserPermission() {
  const supported = typeof Notification !== 'undefined' && !isDesktopShell();
  const [permission, setPermission] = useState(supported ? Notification.permission : 'granted');
  if (!supported || permission === 'granted') return null;
  return (
    <div className="mb-6 flex flex-wrap items-center gap-3 rounded-lg border border-gray-200 bg-gray-50 px-4 py-3 text-sm text-gray-700">
      <span className="flex-1">
        {permission === 'denied'
          ? 'This browser blocks notifications from this site: allow them in its settings to see alerts outside the page.'
          : 'Allow notifications to see alerts while this page is in the background.'}
      </span>
      {permission === 'default' && (
        <button
          type="button"
          onClick={() => void Notification.requestPermission().then(setPermission)}
          className="rounded-lg bg-blue-600 px-3 py-1.5 font-medium text-white hover:bg-blue-700"
        >
          Allow notifications
        </button>
      )}
    </div>
  );
}

const heading = 'mb-3 text-xs font-semibold tracking-wider text-gray-500 uppercase';

export function AlertsPage() {
  const { isLoggedIn } = useAuth();
  const { on, recent } = useAlerts();
  const topics = useTopics();
  const watchedOver = on.length > MAX_ALERT_TOPICS;

  return (
    <PageLayout headerProps={{ breadcrumbs: ['Alerts'] }}>
      <h1 className="mb-2 text-2xl font-bold text-gray-900">Alerts</h1>
      <p className="mb-6 text-sm text-gray-500">
        A notification when a run adds updates to a Topic you follow, or answers a question you
        left.
      </p>
      {!isLoggedIn ? (
        <p className="py-10 text-center text-gray-500">Sign in to choose your alerts.</p>
      ) : (
        <>
          <BrowserPermission />
          <section aria-labelledby="recent-alerts" className="mb-8">
            <h2 id="recent-alerts" className={heading}>
              Recent alerts
            </h2>
            {recent.length === 0 ? (
              <p className="rounded-lg border border-dashed border-gray-200 px-4 py-6 text-center text-sm text-gray-500">
                No alerts yet.
              </p>
            ) : (
              <ul className="-mx-3">
                {recent.map((alert) => (
                  <RecentAlert key={`${alert.at}-${alert.topicId}`} alert={alert} />
                ))}
              </ul>
            )}
          </section>
          <section aria-labelledby="alert-topics">
            <h2 id="alert-topics" className={heading}>
              Topics
            </h2>
            {watchedOver && (
              <p role="status" className="mb-3 text-sm text-amber-600">
                Alerts are on for {on.length} Topics; only the first {MAX_ALERT_TOPICS} are watched.
              </p>
            )}
            {topics === null ? null : topics.length === 0 ? (
              <p className="text-sm text-gray-500">No Topics yet.</p>
            ) : (
              <ul className="divide-y divide-gray-100 border-y border-gray-100">
                {topics.map((topic) => (
                  <li key={topic.id} className="flex items-center gap-3 py-2.5">
                    <div className="min-w-0 flex-1">
                      <div className="truncate text-sm font-medium text-gray-900">{topic.name}</div>
                      {topic.path && (
                        <div className="truncate text-xs text-gray-500">{topic.path}</div>
                      )}
                    </div>
                    <Switch
                      on={on.includes(topic.id)}
                      label={`Alerts for ${topic.name}`}
                      onChange={() => void setTopicAlerts(topic.id, !on.includes(topic.id))}
                    />
                  </li>
                ))}
              </ul>
            )}
          </section>
        </>
      )}
    </PageLayout>
  );
}
