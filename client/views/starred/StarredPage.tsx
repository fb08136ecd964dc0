// The Starred page at "/starred": the Topics and items the user starred on this machine, newest
// first, each opening its place; a star here takes it off the list.

import { Link } from 'react-router';
import { topicPlace } from '../../core/places';
import { starredList, toggleStar, useReader, type Starred } from '../../core/reader';
import { useAuth } from '../../core/session';
import { Glyph } from '../shared/Glyph';
import { PageLayout } from '../shared/PageLayout';

const starredOn = new Intl.DateTimeFormat(undefined, { dateStyle: 'medium' });

function placeOf(star: Starred) {
  return star.kind === 'topic'
    ? topicPlace(star.topicId)
    : topicPlace(star.topicId, { item: star.key });
}

function Entry({ star }: { star: Starred }) {
  const { to, state } = placeOf(star);
  return (
    <li className="flex items-center gap-3 py-3">
      <Glyph
        name={star.kind === 'topic' ? 'monitoring' : 'feed'}
        className="text-xl text-gray-500"
      />
      <Link to={to} state={state} className="group min-w-0 flex-1">
        <div className="truncate text-sm font-medium text-gray-900 group-hover:text-blue-600">
          {star.title}
        </div>
        <div className="truncate text-xs text-gray-500">
          {star.kind === 'topic' ? 'Topic' : star.topicName}
          {' · '}
          {`starred ${starredOn.format(star.starredAt)}`}
        </div>
      </Link>
      <button
        type="button"
        aria-label={`Unstar ${star.title}`}
        title="Unstar"
        onClick={() => toggleStar(star)}
        className="flex size-8 shrink-0 items-center justify-center rounded-full text-amber-600 transition-colors hover:bg-gray-100"
      >
        <Glyph name="star" className="glyph-filled text-lg" />
      </button>
    </li>
  );
}

export function StarredPage() {
  const reader = useReader();
  const { isLoggedIn } = useAuth();
  const list = starredList(reader);
  return (
    <PageLayout headerProps={{ breadcrumbs: ['Starred'], showShare: false }}>
      <h1 className="mb-6 text-2xl font-bold text-gray-900">Starred</h1>
      {!isLoggedIn ? (
        <p className="text-sm text-gray-500">Sign in to see what you starred.</p>
      ) : list.length === 0 ? (
        <p className="rounded-lg border border-dashed border-gray-200 px-4 py-6 text-center text-sm text-gray-500">
          Nothing starred yet. Star a Topic or an item to keep it here.
        </p>
      ) : (
        <ul className="divide-y divide-gray-100 border-y border-gray-100">
          {list.map((star) => (
            <Entry key={`${star.kind}\n${star.topicId}\n${star.title}`} star={star} />
          ))}
        </ul>
      )}
    </PageLayout>
  );
}
