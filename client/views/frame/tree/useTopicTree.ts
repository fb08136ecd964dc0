// The sidebar's tree state: the last loaded tree, the load itself, the automatic first load, the
// drop handler, and the session's effect on the tree (sign-out hides it, a sign-in loads it).

import { useCallback, useEffect, useRef, useState } from 'react';
import type { DraggingPosition, TreeItem, TreeViewState } from 'react-complex-tree';
import { matchPath, useLocation, useNavigation, useParams } from 'react-router';
import { getTree, reorderTopics, updateTopic } from '../../../core/api';
import { onRecovered } from '../../../core/connectivity';
import { useAuth } from '../../../core/session';
import { storedToken } from '../../../core/storage';
import { autoLoadStep } from './autoLoad';
import { planDrop } from './drop';
import {
  ancestorsOf,
  buildTree,
  emptyTree,
  viewStateFor,
  type LoadedTree,
  type TreeEntry,
} from './treeModel';

export const TOPIC_ROUTE = '/topic/:id';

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

  const load = useCallback(async (activeKey?: string) => {
    // The tree belongs to the session whose token the request carries.
    const owner = storedToken();
    setLoading(true);
    try {
      const built = buildTree(await getTree());
      const exists = activeKey !== undefined && activeKey in built.items;
      console.log('[Sidebar] fetchTree completed:', activeKey ?? 'N/A', exists);
      if (activeKey !== undefined && exists) {
        const ancestors = ancestorsOf(activeKey, built.parents);
        console.log('[Sidebar] Setting initialViewState:', activeKey, ancestors);
        setInitialView(viewStateFor(activeKey, ancestors));
      }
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
      await load();
    },
    [tree, load],
  );

  const forgetLoaded = useCallback(() => {
    hasLoaded.current = false;
  }, []);

  return { tree, loading, everTried, initialView, loadsEnded, load, onDrop, forgetLoaded };
}
