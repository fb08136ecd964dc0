// The automatic load's rules: the first that applies decides.

import { describe, expect, it } from 'vitest';
import { autoLoadStep, type AutoLoadInputs } from './autoLoad';

const settled: AutoLoadInputs = {
  authLoading: false,
  routerReady: true,
  locationPath: '/',
  onTopicRoute: false,
  hasLoaded: false,
};
const topic = { locationPath: '/topic/4', onTopicRoute: true, routeId: '4' };

describe('autoLoadStep', () => {
  it.each<[string, Partial<AutoLoadInputs>, string, { activeKey?: string } | undefined]>([
    [
      'session check running',
      { authLoading: true, routerReady: false },
      '[Sidebar] Waiting for auth...',
      undefined,
    ],
    [
      'router not ready',
      { routerReady: false, hasLoaded: true },
      '[Sidebar] Waiting for router...',
      undefined,
    ],
    [
      'window on a Topic, router not yet',
      { locationPath: '/topic/4' },
      '[Sidebar] On topic page, waiting for router.pathname to update...',
      undefined,
    ],
    [
      'Topic route without its id',
      { ...topic, routeId: undefined },
      '[Sidebar] On topic page, waiting for query.id...',
      undefined,
    ],
    [
      'already loaded',
      { ...topic, hasLoaded: true },
      '[Sidebar] Already loaded, skipping fetch',
      undefined,
    ],
    [
      'first visit elsewhere',
      { locationPath: '/calendar' },
      '[Sidebar] Fetching tree...',
      { activeKey: undefined },
    ],
    ['first visit to a Topic', topic, '[Sidebar] Fetching tree...', { activeKey: '4' }],
  ])('%s', (_, inputs, line, load) => {
    expect(autoLoadStep({ ...settled, ...inputs })).toEqual({ line, load });
  });
});
