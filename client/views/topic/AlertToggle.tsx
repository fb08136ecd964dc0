// The bell in the Topic page's header: switches the Topic's alerts on and off.

import { setTopicAlerts, useAlerts } from '../../core/alerts';
import { Glyph } from '../shared/Glyph';

export function AlertToggle({ topicId }: { topicId: string }) {
  const { on, loaded } = useAlerts();
  const active = on.includes(topicId);
  const label = active ? 'Turn off alerts' : 'Turn on alerts';
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      aria-pressed={active}
      disabled={!loaded}
      onClick={() => void setTopicAlerts(topicId, !active)}
      className={`flex size-8 items-center justify-center rounded-full transition-colors hover:bg-gray-100 disabled:opacity-40 ${active ? 'text-blue-600' : 'text-text-muted hover:text-text-main'}`}
    >
      <Glyph name={active ? 'notifications_active' : 'notifications_off'} className="text-xl" />
    </button>
  );
}
