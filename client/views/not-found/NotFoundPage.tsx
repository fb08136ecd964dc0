// The view for any path that is none of the routes; the frame's sidebar stays usable beside it.

import { ErrorView } from './ErrorView';

export function NotFoundPage() {
  return <ErrorView statusCode={404} inFrame />;
}
