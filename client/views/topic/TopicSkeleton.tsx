// The loading view: grey bars pulsing in the shape of the loaded page.

const bar = 'rounded bg-gray-200';

export function TopicSkeleton() {
  return (
    <div className="animate-pulse" aria-busy="true" aria-label="Loading topic">
      <div className="flex items-center gap-4">
        <div className="size-12 shrink-0 rounded-xl bg-gray-200" />
        <div className="flex-1 space-y-2">
          <div className={`${bar} h-6 w-1/2`} />
          <div className={`${bar} h-4 w-3/4`} />
        </div>
      </div>
      <div className="my-6 flex gap-8 border-y border-gray-200 py-4">
        {[0, 1, 2].map((i) => (
          <div key={i} className="space-y-2">
            <div className={`${bar} h-3 w-16`} />
            <div className={`${bar} h-4 w-20`} />
          </div>
        ))}
      </div>
      <div className={`${bar} mb-3 h-3 w-32`} />
      <div className="mb-8 space-y-2 rounded-xl bg-gray-50 p-5">
        <div className={`${bar} h-4 w-full`} />
        <div className={`${bar} h-4 w-full`} />
        <div className={`${bar} h-4 w-3/4`} />
      </div>
      <div className={`${bar} mb-3 h-3 w-28`} />
      {[0, 1, 2].map((i) => (
        <div key={i} className="flex gap-4 py-4">
          <div className={`${bar} h-3 w-12 shrink-0`} />
          <div className="flex-1 space-y-2">
            <div className={`${bar} h-4 w-3/4`} />
            <div className={`${bar} h-3 w-full`} />
            <div className={`${bar} h-3 w-1/2`} />
          </div>
        </div>
      ))}
    </div>
  );
}
