// The view for any path that is none of the routes. A placeholder until it gets its own look.

export function NotFoundPage() {
  return (
    <section className="flex h-full items-center justify-center">
      <h1 className="text-2xl font-medium">404: This page could not be found</h1>
    </section>
  );
}
