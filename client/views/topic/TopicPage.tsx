// The Topic page at "/topic/{id}". A placeholder until the page is built.

import { useParams } from 'react-router';

export function TopicPage() {
  const { id } = useParams();
  return (
    <section className="mx-auto max-w-3xl px-8 py-12">
      <h1 className="text-2xl font-semibold">Topic {id}</h1>
    </section>
  );
}
