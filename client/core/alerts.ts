// Topic alerts: which Topics the user wants to hear about (off unless switched on), the recent
// alerts, and how one reaches the user: a native notification through the desktop shell, or the
// browser's Notifications once the user allows them. Both are the user's own choices, kept on
// their machine per user.

import { useSyncExternalStore } from 'react';
import { readChoice, writeChoice } from './kept';
import type { TopicId } from './records';
import { invoke, isDesktopShell } from './shell-bridge';

/** How many Topics may have a stream open for their alerts at once. */
export const MAX_ALERT_TOPICS = 50;
const RECENT_LIMIT = 50;

export interface Alert {
  topicId: string;
  title: string;
  body: string;
  /** When it was raised, in ms since the epoch. */
  at: number;
}

export interface AlertsState {
  /** The Topics with alerts on. */
  on: string[];
  /** Newest first. */
  recent: Alert[];
  /** Whether the settings of the signed-in user have been read. */
  loaded: boolean;
}

let state: AlertsState = { on: [], recent: [], loaded: false };
const listeners = new Set<() => void>();
// Each load and each change starts a new generation: a read that ends after a change is stale.
let generation = 0;

function change(next: Partial<AlertsState>) {
  state = { ...state, ...next };
  for (const listener of listeners) listener();
}

export function alertsState(): AlertsState {
  return state;
}

export function subscribeAlerts(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function useAlerts(): AlertsState {
  return useSyncExternalStore(subscribeAlerts, alertsState);
}

/** Reads the signed-in user's settings; with nobody signed in there are none. */
export async function loadAlerts(): Promise<void> {
  const mine = ++generation;
  const [on, recent] = await Promise.all([
    readChoice<string[]>('alerts'),
    readChoice<Alert[]>('recent-alerts'),
  ]);
  if (mine !== generation) return;
  change({
    on: Array.isArray(on) ? on : [],
    recent: Array.isArray(recent) ? recent : [],
    loaded: true,
  });
}

/** Forgets what was read (at sign-out); the stored settings stay for the user's next sign-in. */
export function unloadAlerts() {
  generation += 1;
  change({ on: [], recent: [], loaded: false });
}

export async function setTopicAlerts(id: TopicId | string, on: boolean): Promise<void> {
  generation += 1;
  const key = String(id);
  const list = state.on.filter((topic) => topic !== key);
  if (on) list.push(key);
  change({ on: list });
  if (on) void askPermission();
  await writeChoice('alerts', list);
}

/** In a browser, asks once for leave to show notifications; the desktop window needs none. */
async function askPermission() {
  if (isDesktopShell() || typeof Notification === 'undefined') return;
  if (Notification.permission === 'default') await Notification.requestPermission();
}

type ShowTopic = (topicId: string) => void;
let showTopic: ShowTopic = () => undefined;

/** Who brings a Topic on screen when the user clicks its notification. */
export function onNotificationClick(handler: ShowTopic): () => void {
  showTopic = handler;
  return () => {
    if (showTopic === handler) showTopic = () => undefined;
  };
}

/** Raises an alert: kept in the recent list and shown as a notification of the system. */
export async function raiseAlert(alert: Omit<Alert, 'at'>): Promise<void> {
  const raised = { ...alert, at: Date.now() };
  const recent = [raised, ...state.recent].slice(0, RECENT_LIMIT);
  change({ recent });
  void writeChoice('recent-alerts', recent).catch(() => undefined);
  if (isDesktopShell()) {
    await invoke('showNotification', {
      topicId: alert.topicId,
      title: alert.title,
      body: alert.body,
    }).catch((error: unknown) => console.error('Notification failed:', error));
    return;
  }
  if (typeof Notification === 'undefined' || Notification.permission !== 'granted') return;
  // One notification per Topic at a time: a newer run replaces the one before.
  const shown = new Notification(alert.title, { body: alert.body, tag: `topic-${alert.topicId}` });
  shown.onclick = () => {
    window.focus();
    showTopic(alert.topicId);
    shown.close();
  };
}
