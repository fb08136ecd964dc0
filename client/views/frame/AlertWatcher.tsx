// Keeps an alert stream open for every Topic whose alerts are on, while someone is signed in,
// and brings a Topic on screen when the user clicks its notification (in the desktop window the
// shell reports the click as an event; in a browser the notification itself does).

import { useEffect } from 'react';
import { useNavigate } from 'react-router';
import { watchTopicAlerts } from '../../core/alert-watch';
import {
  loadAlerts,
  MAX_ALERT_TOPICS,
  onNotificationClick,
  unloadAlerts,
  useAlerts,
} from '../../core/alerts';
import { useAuth } from '../../core/session';
import { isDesktopShell, subscribe } from '../../core/shell-bridge';

/** The shell's event when the user clicks a notification: its payload is the Topic's id. */
export const SHOW_TOPIC_EVENT = 'show-topic';

function useShowTopic() {
  const navigate = useNavigate();
  useEffect(() => {
    const show = (topicId: string) => void navigate(`/topic/${encodeURIComponent(topicId)}`);
    const stopClicks = onNotificationClick(show);
    if (!isDesktopShell()) return stopClicks;
    let ended = false;
    let stop: (() => Promise<void>) | undefined;
    subscribe<string>(SHOW_TOPIC_EVENT, ({ payload }) => {
      if (typeof payload === 'string' && payload !== '') show(payload);
    }).then(
      (unsubscribe) => {
        if (ended) void unsubscribe().catch(() => undefined);
        else stop = unsubscribe;
      },
      (error: unknown) => console.error('Notification clicks unavailable:', error),
    );
    return () => {
      ended = true;
      stopClicks();
      void stop?.().catch(() => undefined);
    };
  }, [navigate]);
}

export function AlertWatcher() {
  const { isLoggedIn, user } = useAuth();
  const { on } = useAlerts();
  useShowTopic();

  useEffect(() => {
    if (!isLoggedIn) return;
    void loadAlerts();
    return unloadAlerts;
  }, [isLoggedIn, user]);

  const watched = on.slice(0, MAX_ALERT_TOPICS).join(',');
  useEffect(() => {
    if (!isLoggedIn || watched === '') return;
    const stops = watched.split(',').map((id) => watchTopicAlerts(id));
    return () => stops.forEach((stop) => stop());
  }, [isLoggedIn, watched]);

  return null;
}
