// The help page at "/help". A placeholder until the page is built.

export function HelpPage() {
  return (
    <section className="mx-auto max-w-3xl px-8 py-12">
      <h1 className="text-2xl font-semibold">Help Center</h1>
    </section>
  );
}
