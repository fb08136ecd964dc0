// The calendar page at "/calendar". Its content is still to be built.

import { PageLayout } from '../shared/PageLayout';

export function CalendarPage() {
  return (
    <PageLayout maxWidth="full" headerProps={{ breadcrumbs: ['Calendar'], showShare: false }}>
      <h1 className="text-2xl font-semibold">Calendar</h1>
    </PageLayout>
  );
}
