// The route table: each page's route, the HTML file that the static export writes for it, and
// the document title. The build (vite.config.ts) and the router both read it.

export const pages = [
  { id: 'overview', route: '/', file: 'index.html', title: 'Quorvane - AI News Agent' },
  { id: 'calendar', route: '/calendar', file: 'calendar.html', title: 'Calendar - Quorvane' },
  { id: 'alerts', route: '/alerts', file: 'alerts.html', title: 'Alerts - Quorvane' },
  { id: 'starred', route: '/starred', file: 'starred.html', title: 'Starred - Quorvane' },
  { id: 'topic', route: '/topic/:id', file: 'topic/[id].html', title: 'Quorvane - AI News Agent' },
  { id: 'help', route: '/help', file: 'help.html', title: 'Help – Quorvane' },
  { id: 'download', route: '/download', file: 'download.html', title: 'Download Quorvane App' },
  { id: 'authCallback', route: '/auth/callback', file: 'auth/callback.html', title: '' },
  { id: 'notFound', route: '*', file: '404.html', title: '404: This page could not be found' },
] as const;

export type PageId = (typeof pages)[number]['id'];
