// Build settings, fixed when the client is built: `vite build` reads them from its environment
// (see vite.config.ts). A setting that is unset or empty takes its default.

const env = import.meta.env;

/** The Google OAuth client id; without one, sign-in explains that it is not configured. */
export const GOOGLE_CLIENT_ID: string | undefined = env.GOOGLE_CLIENT_ID || undefined;

/** The public base address of the web deployment. */
export const APP_URL: string = env.APP_URL || 'http://localhost:3000';

/** Where Google sends a browser back after sign-in. */
export const GOOGLE_REDIRECT_URI = `${APP_URL}/auth/callback`;

/** The OAuth authorisation endpoint; the local service offers a development sign-in page. */
export const OAUTH_AUTHORIZE_URL: string =
  env.OAUTH_AUTHORIZE_URL || 'https://accounts.google.com/o/oauth2/v2/auth';

/**
 * Whether sign-in uses PKCE (RFC 7636, S256): set to "on" for a service whose code exchange
 * accepts `code_verifier` (the local service does); a service without it would refuse the
 * exchange's unknown member or ignore it.
 */
export const OAUTH_PKCE: boolean = env.OAUTH_PKCE === 'on';

/** The base address of the favicon service (path "/s2/favicons"). */
export const FAVICON_SERVICE_URL: string = env.FAVICON_SERVICE_URL || 'https://www.google.com';

/** The base address of the release bucket that serves the installers. */
export const RELEASES_URL: string = env.RELEASES_URL || 'https://releases.quorvane.app';

/** The support address of the help page. */
export const SUPPORT_EMAIL: string = env.SUPPORT_EMAIL || 'support@quorvane.app';
