// What the page keeps on the user's machine, per user, in IndexedDB: copies of what the user has
// seen (so that pages can be read while the service is out of reach; removed at sign-out), and
// the user's own choices (kept across sign-outs for that user's next sign-in).

import { clear, createStore, del, entries, get, set, type UseStore } from 'idb-keyval';
import { reportUnreachable, isUnreachable } from './connectivity';
import { USER_KEY } from './storage';

interface Copy<T> {
  data: T;
  savedAt: number;
}

/** The signed-in user's key: their e-mail address, or their name when the record has none. */
export function storedUserKey(): string | undefined {
  try {
    const user = JSON.parse(localStorage.getItem(USER_KEY) ?? 'null') as Record<string, unknown>;
    const key = user?.email ?? user?.name;
    return typeof key === 'string' && key !== '' ? key : undefined;
  } catch {
    return undefined;
  }
}

const stores = new Map<string, UseStore>();
function storeOf(database: string): UseStore {
  let store = stores.get(database);
  if (!store) stores.set(database, (store = createStore(database, 'entries')));
  return store;
}

/** Drops the open databases, as a new page would start; for tests, which swap the factory. */
export function closeKept() {
  stores.clear();
}

// One database per user for the copies, so that sign-out clears them in one step; one shared
// database for the choices, keyed by the user.
const copiesOf = (user: string) => storeOf(`quorvane-copies:${user}`);
const choices = () => storeOf('quorvane-choices');

/** Runs `load`; keeps its result; when the service cannot be reached, answers with the copy. */
export async function withCopy<T>(key: string, load: () => Promise<T>): Promise<T> {
  const user = storedUserKey();
  try {
    const data = await load();
    if (user)
      void set(key, { data, savedAt: Date.now() } satisfies Copy<T>, copiesOf(user)).catch(
        () => undefined,
      );
    return data;
  } catch (error) {
    if (!user || !isUnreachable(error)) throw error;
    const copy = await get<Copy<T>>(key, copiesOf(user)).catch(() => undefined);
    if (!copy) throw error;
    reportUnreachable(copy.savedAt);
    return copy.data;
  }
}

/** A value of the user's kept alongside the copies (and removed with them). */
export async function readKept<T>(key: string): Promise<T | undefined> {
  const user = storedUserKey();
  return user ? get<T>(key, copiesOf(user)).catch(() => undefined) : undefined;
}

export async function writeKept<T>(key: string, value: T | undefined): Promise<void> {
  const user = storedUserKey();
  if (!user) return;
  await (value === undefined ? del(key, copiesOf(user)) : set(key, value, copiesOf(user))).catch(
    () => undefined,
  );
}

/** Removes every copy kept for `user`; their choices stay. */
export async function forgetCopies(user: string | undefined): Promise<void> {
  if (user) await clear(copiesOf(user)).catch(() => undefined);
}

export async function readChoice<T>(name: string): Promise<T | undefined> {
  const user = storedUserKey();
  return user ? get<T>(`${user}\n${name}`, choices()).catch(() => undefined) : undefined;
}

export async function writeChoice<T>(name: string, value: T): Promise<void> {
  const user = storedUserKey();
  if (user) await set(`${user}\n${name}`, value, choices());
}

/** Every copy kept for the signed-in user whose key starts with `prefix`. */
export async function keptCopies<T>(prefix: string): Promise<[string, T][]> {
  const user = storedUserKey();
  if (!user) return [];
  const all = await entries<string, Copy<T>>(copiesOf(user)).catch(() => []);
  return all.filter(([key]) => key.startsWith(prefix)).map(([key, copy]) => [key, copy.data]);
}

/**
 * A database of the signed-in user's own for choices that come in many small entries (each read
 * item, say), written one entry at a time; kept across sign-outs like the other choices.
 */
export function userChoiceStore(kind: string): UseStore | undefined {
  const user = storedUserKey();
  return user ? storeOf(`quorvane-${kind}:${user}`) : undefined;
}
