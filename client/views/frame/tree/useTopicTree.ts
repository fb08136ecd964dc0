// The sidebar's tree state: the last loaded tree, the load itself, the automatic first load, the
// drop handler, and the session's effect on the tree (sign-out hides it, a sign-in loads it).
// Every load keeps what the user opened and selected in the tree view it replaces.

import { useCallback, useEffect, useRef, useState } from 'react';
import type {
  DraggingPosition,
  TreeEnvironmentRef,
  TreeItem,
  TreeViewState,
} from 'react-complex-tree';
import { matchPath, useLocation, useNavigation, useParams } from 'react-router';
import { getTree, reorderTopics, updateTopic } from '../../../core/api';
import { onRecovered } from '../../../core/connectivity';
import { useAuth } from '../../../core/session';
import { storedToken } from '../../../core/storage';
import { onTreeChange } from '../../../core/tree-changes';
import { autoLoadStep } from './autoLoad';
import { dropParent, planDrop } from './drop';
import {
  ancestorsOf,
  buildTree,
  emptyTree,
  keptViewState,
  type LoadedTree,
  type TreeEntry,
} from './treeModel';

export const TOPIC_ROUTE = '/topic/:id';

/** How long the window must have been left before coming back to it loads the tree again. */
export const AWAY_RELOAD_MS = 60_000;

export function useTopicTree() {
  const { isLoading: authLoading, isLoggedIn, token } = useAuth();
  const [loaded, setLoaded] = useState<{ tree: LoadedTree; owner?: string }>({ tree: emptyTree });
  const [loading, setLoading] = useState(true);
  const [everTried, setEverTried] = useState(false);
  const [initialView, setInitialView] = useState<TreeViewState>({});
  // Counts ended loads: each one shows a tree view made anew, even when React renders the whole
  // load at once and the view was never hidden.
  const [loadsEnded, setLoadsEnded] = useState(0);
  // Read by the automatic load, which does not run again when it changes.
  const hasLoaded = useRef(false);
  // The tree view on show, whose expanded folders and selection the next load keeps.
  const environment = useRef<TreeEnvironmentRef<TreeEntry>>(null);
  // The view the last load started from or made: a load that begins while another one hides the
  // tree view (a deletion reloads, and its way back to "/" loads again) keeps it all the same.
  const lastView = useRef<TreeViewState>(undefined);

  /** Loads the tree; `activeKey` is the Topic to show, `openKey` a folder to open. */
  const load = useCallback(async (activeKey?: string, openKey?: string) => {
    // The tree belongs to the session whose token the request carries.
    const owner = storedToken();
    // Read before the load hides the tree view that holds it.
    const shown = environment.current?.viewState ?? lastView.current;
    lastView.current = shown;
    setLoading(true);
    try {
      const built = buildTree(await getTree());
      const exists = activeKey !== undefined && activeKey in built.items;
      console.log('[Sidebar] fetchTree completed:', activeKey ?? 'N/A', exists);
      if (activeKey !== undefined && exists) {
        console.log(
          '[Sidebar] Setting initialViewState:',
          activeKey,
          ancestorsOf(activeKey, built.parents),
        );
      }
      lastView.current = keptViewState(built, shown, exists ? activeKey : undefined, openKey);
      setInitialView(lastView.current);
      setLoaded({ tree: built, owner });
      setEverTried(true);
      hasLoaded.current = true;
    } catch (error) {
      console.error('Failed to fetch tree structure:', error);
      setEverTried(true);
    } finally {
      setLoading(false);
      setLoadsEnded((count) => count + 1);
    }
  }, []);

  const { pathname } = useLocation();
  const navigation = useNavigation();
  const routerReady = navigation.state === 'idle';
  const onTopicRoute = matchPath(TOPIC_ROUTE, pathname) !== null;
  const { id } = useParams();
  const routeId = onTopicRoute ? id : undefined;

  useEffect(() => {
    const inputs = {
      authLoading,
      routerReady,
      locationPath: window.location.pathname,
      onTopicRoute,
      routeId,
      hasLoaded: hasLoaded.current,
    };
    console.log('[Sidebar] Tree load check:', inputs);
    const step = autoLoadStep(inputs);
    console.log(step.line, ...(step.load ? [step.load.activeKey] : []));
    if (step.load) void load(step.load.activeKey);
  }, [authLoading, routerReady, onTopicRoute, routeId, load]);

  // A sign-in after the start-up check loads the new user's tree; one during the check is
  // followed by the automatic load.
  const before = useRef({ authLoading, isLoggedIn });
  useEffect(() => {
    const was = before.current;
    before.current = { authLoading, isLoggedIn };
    if (isLoggedIn && !was.isLoggedIn && !was.authLoading) void load(routeId);
  }, [authLoading, isLoggedIn, routeId, load]);

  // A change made elsewhere in this window (a Topic created from the Overview), or perhaps in
  // another window or browser while the user was away from this one, shows up without a reload.
  useEffect(() => onTreeChange((parentKey) => void load(undefined, parentKey)), [load]);
  useEffect(() => {
    let leftAt: number | undefined;
    const leave = () => (leftAt = Date.now());
    const come = () => {
      const away = leftAt === undefined ? 0 : Date.now() - leftAt;
      leftAt = undefined;
      if (away >= AWAY_RELOAD_MS && hasLoaded.current && storedToken()) void load();
    };
    window.addEventListener('blur', leave);
    window.addEventListener('focus', come);
    return () => {
      window.removeEventListener('blur', leave);
      window.removeEventListener('focus', come);
    };
  }, [load]);

  // Back from a time without the service: the tree is loaded afresh, a first load that failed
  // for want of the service included.
  useEffect(
    () =>
      onRecovered(() => {
        if (storedToken()) void load(routeId);
      }),
    [load, routeId],
  );

  // Nobody may see the folders of whoever used the window before: a tree loaded for another
  // session, or for none, is not shown.
  const tree = loaded.owner === token ? loaded.tree : emptyTree;

  const onDrop = useCallback(
    async (dragged: TreeItem<TreeEntry>[], target: DraggingPosition) => {
      const requests = planDrop(
        dragged.map((item) => String(item.index)),
        target,
        tree,
      );
      try {
        for (const request of requests) {
          if (request.kind === 'update') await updateTopic(request.id, request.patch);
          else await reorderTopics(request.ids, request.parentId);
        }
      } catch (error) {
        console.error('Drop failed', error);
        return;
      }
      await load(undefined, dropParent(target));
    },
    [tree, load],
  );

  const forgetLoaded = useCallback(() => {
    hasLoaded.current = false;
  }, []);

  return {
    tree,
    loading,
    everTried,
    initialView,
    loadsEnded,
    environment,
    load,
    onDrop,
    forgetLoaded,
  };
}
