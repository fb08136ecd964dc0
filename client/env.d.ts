/// <reference types="vite/client" />

// Build settings, replaced at build time (see vite.config.ts); empty when not set.
interface ImportMetaEnv {
  readonly GOOGLE_CLIENT_ID: string;
  readonly APP_URL: string;
  readonly OAUTH_AUTHORIZE_URL: string;
  readonly OAUTH_PKCE: string;
  readonly FAVICON_SERVICE_URL: string;
  readonly RELEASES_URL: string;
  readonly SUPPORT_EMAIL: string;
}
