// The Topic page at "/topic/{id}". Its content, and the breadcrumbs that come from the loaded
// Topic, are still to be built.

import { useParams } from 'react-router';
import { PageLayout } from '../shared/PageLayout';

export function TopicPage() {
  const { id } = useParams();
  return (
    <PageLayout>
      <h1 className="text-2xl font-semibold">Topic {id}</h1>
    </PageLayout>
  );
}
