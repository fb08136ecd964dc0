// Hands texts to the Markdown worker one at a time and gives each a time limit: a text the worker
// has not finished by then ends the worker (the only way to stop a parse) and is answered as
// failed; the next text gets a fresh worker. The limit runs from the moment the worker says it
// has loaded: loading its script is slow on a busy machine and says nothing about the text.
// Trees already made are kept for texts seen again (a chat scrolled back, a page rendered anew).

import type { Root } from 'hast';
import type { MarkdownRequest } from './markdown.worker';

/** How long one text may take the worker before it is shown as plain text instead. */
export const FORMAT_TIME_LIMIT_MS = 1500;
/** How long a new worker may take to load before the text it was given counts as failed. */
export const WORKER_START_LIMIT_MS = 20000;
const KEPT_TREES = 64;

export type Formatted = { tree: Root } | { failed: string };

interface Job {
  id: number;
  text: string;
  done: (outcome: Formatted) => void;
}

const kept = new Map<string, Formatted>();
const queue: Job[] = [];
let worker: Worker | undefined;
let workerReady = false;
let current: { job: Job; timer?: ReturnType<typeof setTimeout> } | undefined;
let lastId = 0;

function keep(text: string, outcome: Formatted): void {
  if (kept.size >= KEPT_TREES) kept.delete(kept.keys().next().value!);
  kept.set(text, outcome);
}

/** A text formatted earlier, if it is still kept. */
export function keptTree(text: string): Formatted | undefined {
  return kept.get(text);
}

function finish(outcome: Formatted): void {
  if (!current) return;
  clearTimeout(current.timer);
  const { job } = current;
  current = undefined;
  keep(job.text, outcome);
  job.done(outcome);
  next();
}

/** Ends the current text as failed unless the worker answers within `ms`. */
function limitCurrent(ms: number): void {
  if (!current) return;
  clearTimeout(current.timer);
  current.timer = setTimeout(() => {
    // The parse cannot be interrupted; only the worker can be ended.
    worker?.terminate();
    worker = undefined;
    finish({ failed: 'the text took too long to format' });
  }, ms);
}

type WorkerAnswer = { ready: true } | { id: number; tree?: Root; error?: string };

function startWorker(): Worker {
  workerReady = false;
  const started = new Worker(new URL('./markdown.worker.ts', import.meta.url), { type: 'module' });
  started.onmessage = (event: MessageEvent<WorkerAnswer>) => {
    if ('ready' in event.data) {
      workerReady = true;
      limitCurrent(FORMAT_TIME_LIMIT_MS);
      return;
    }
    if (event.data.id !== current?.job.id) return;
    finish(event.data.tree ? { tree: event.data.tree } : { failed: event.data.error ?? '' });
  };
  started.onerror = (event) => {
    event.preventDefault();
    finish({ failed: event.message });
  };
  return started;
}

function next(): void {
  if (current) return;
  const job = queue.shift();
  if (!job) return;
  worker ??= startWorker();
  current = { job };
  limitCurrent(workerReady ? FORMAT_TIME_LIMIT_MS : WORKER_START_LIMIT_MS);
  const request: MarkdownRequest = { id: job.id, text: job.text };
  worker.postMessage(request);
}

/**
 * Formats `text` in the worker. The returned function withdraws the request: a text still
 * waiting is dropped, one being formatted is finished and kept for later.
 */
export function formatInWorker(text: string, done: (outcome: Formatted) => void): () => void {
  const job: Job = { id: (lastId += 1), text, done };
  queue.push(job);
  next();
  return () => {
    const waiting = queue.indexOf(job);
    if (waiting >= 0) queue.splice(waiting, 1);
    job.done = () => undefined;
  };
}
