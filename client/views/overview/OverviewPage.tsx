// The overview page at "/": the start view. A placeholder until the page is built.

export function OverviewPage() {
  return (
    <section className="mx-auto max-w-3xl px-8 py-12">
      <h1 className="text-2xl font-semibold">Overview</h1>
    </section>
  );
}
