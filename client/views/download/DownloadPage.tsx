// The download page at "/download". Its content is still to be built.

import { PageLayout } from '../shared/PageLayout';

export function DownloadPage() {
  return (
    <PageLayout
      maxWidth={1152}
      headerProps={{ showBreadcrumbs: false, showShare: false, className: 'border-b-0' }}
    >
      <h1 className="text-2xl font-semibold">Download Quorvane</h1>
    </PageLayout>
  );
}
