// The calendar page at "/calendar". A placeholder until the page is built.

export function CalendarPage() {
  return (
    <section className="mx-auto max-w-3xl px-8 py-12">
      <h1 className="text-2xl font-semibold">Calendar</h1>
    </section>
  );
}
