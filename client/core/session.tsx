// The session: the bearer token and the signed-in user, kept in local storage across restarts
// and mirrored in a context. At every full load the stored pair is confirmed against the service
// once; anything but a success signs the user out.

import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
} from 'react';
import type { ReactNode } from 'react';
import { bearerHeader, SESSION_CHECK_PATH } from './api';
import type { User } from './records';
import { isUnreachableStatus, reportReachable, reportUnreachable } from './connectivity';
import { forgetCopies, storedUserKey } from './kept';
import { clearStoredSession, TOKEN_KEY, USER_KEY } from './storage';

export interface Session {
  user?: User;
  token?: string;
  isLoggedIn: boolean;
  /** True from start until the start-up check has ended. */
  isLoading: boolean;
  login(token: string, user: User): void;
  logout(): void;
}

const SessionContext = createContext<Session | undefined>(undefined);

/** Clears the stored pair unless a sign-in during the check has already replaced it. */
function clearIfStill(token: string): void {
  if (localStorage.getItem(TOKEN_KEY) === token) clearStoredSession();
}

type Checked = { token: string; user: User } | undefined;

/** Checks the stored token; resolves to the stored pair unless the service refuses it. */
async function checkStoredSession(): Promise<Checked> {
  const token = localStorage.getItem(TOKEN_KEY);
  const userText = localStorage.getItem(USER_KEY);
  if (!token || !userText) return undefined;
  try {
    // Sent directly: this check must not raise the API client's 401 event.
    const response = await fetch(SESSION_CHECK_PATH, {
      headers: bearerHeader(token),
    });
    if (response.status === 401) {
      clearIfStill(token);
      return undefined;
    }
    if (isUnreachableStatus(response.status)) reportUnreachable();
    else reportReachable();
  } catch {
    reportUnreachable();
  }
  try {
    // The record stored at sign-in, not a fresh one: the response body is not read.
    return { token, user: JSON.parse(userText) as User };
  } catch (error) {
    console.error('Failed to parse stored user:', error);
    clearIfStill(token);
    return undefined;
  }
}

export function AuthProvider({ children }: { children: ReactNode }) {
  const [token, setToken] = useState<string>();
  const [user, setUser] = useState<User>();
  const [isLoading, setIsLoading] = useState(true);
  // Counts sign-ins and sign-outs, so that a check that ends after one of them changes nothing.
  const changes = useRef(0);

  useEffect(() => {
    const before = changes.current;
    let active = true;
    void checkStoredSession().then((checked) => {
      if (!active) return;
      if (checked && changes.current === before) {
        setToken(checked.token);
        setUser(checked.user);
      }
      setIsLoading(false);
    });
    return () => {
      active = false;
    };
  }, []);

  const login = useCallback((newToken: string, newUser: User) => {
    changes.current += 1;
    localStorage.setItem(TOKEN_KEY, newToken);
    localStorage.setItem(USER_KEY, JSON.stringify(newUser));
    setToken(newToken);
    setUser(newUser);
  }, []);

  const logout = useCallback(() => {
    changes.current += 1;
    // What the user has seen leaves the machine with them; their own choices stay for next time.
    void forgetCopies(storedUserKey());
    clearStoredSession();
    setToken(undefined);
    setUser(undefined);
  }, []);

  const session = useMemo<Session>(
    () => ({ user, token, isLoggedIn: Boolean(token) && !!user, isLoading, login, logout }),
    [user, token, isLoading, login, logout],
  );
  return <SessionContext value={session}>{children}</SessionContext>;
}

export function useAuth(): Session {
  const session = useContext(SessionContext);
  if (!session) throw new Error('useAuth must be used within an AuthProvider');
  return session;
}
