// The help page at "/help". Its content is still to be built.

import { PageLayout } from '../shared/PageLayout';

export function HelpPage() {
  return (
    <PageLayout hideHeader>
      <h1 className="text-2xl font-semibold">Help Center</h1>
    </PageLayout>
  );
}
