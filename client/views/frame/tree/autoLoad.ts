// When the sidebar loads the tree by itself: once the session's start-up check has ended and the
// route has settled, and only until one load has succeeded.

export interface AutoLoadInputs {
  /** The session's start-up check is running. */
  authLoading: boolean;
  routerReady: boolean;
  /** The window's location path. */
  locationPath: string;
  /** The router has resolved the Topic page. */
  onTopicRoute: boolean;
  /** The Topic page's `id`, once the router has it. */
  routeId?: string;
  hasLoaded: boolean;
}

export interface AutoLoadStep {
  line: string;
  /** Present when the tree is to be loaded; `activeKey` is the Topic to show open. */
  load?: { activeKey?: string };
}

export function autoLoadStep(inputs: AutoLoadInputs): AutoLoadStep {
  if (inputs.authLoading) return { line: '[Sidebar] Waiting for auth...' };
  if (!inputs.routerReady) return { line: '[Sidebar] Waiting for router...' };
  if (inputs.locationPath.startsWith('/topic/') && !inputs.onTopicRoute) {
    return { line: '[Sidebar] On topic page, waiting for router.pathname to update...' };
  }
  if (inputs.onTopicRoute && !inputs.routeId) {
    return { line: '[Sidebar] On topic page, waiting for query.id...' };
  }
  if (inputs.hasLoaded) return { line: '[Sidebar] Already loaded, skipping fetch' };
  return {
    line: '[Sidebar] Fetching tree...',
    load: { activeKey: inputs.onTopicRoute ? inputs.routeId : undefined },
  };
}
