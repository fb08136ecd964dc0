// The session's entries in local storage. The API client reads the token for every request and
// clears both entries on a 401 that answers the stored token; the session writes them at sign-in.

export const TOKEN_KEY = 'token';
export const USER_KEY = 'user';

/** The stored bearer token; an empty entry counts as none. */
export function storedToken(): string | undefined {
  return localStorage.getItem(TOKEN_KEY) || undefined;
}

export function clearStoredSession(): void {
  localStorage.removeItem(TOKEN_KEY);
  localStorage.removeItem(USER_KEY);
}

/** The Authorization header that carries `token`; none without a token. */
export function bearerHeader(token: string | undefined): Record<string, string> {
  return token ? { Authorization: `Bearer ${token}` } : {};
}
