// The overview page at "/": the start view. Its content is still to be built.

import { PageLayout } from '../shared/PageLayout';

export function OverviewPage() {
  return (
    <PageLayout headerProps={{ showBreadcrumbs: false, showShare: false, className: 'border-b-0' }}>
      <h1 className="text-2xl font-semibold">Overview</h1>
    </PageLayout>
  );
}
