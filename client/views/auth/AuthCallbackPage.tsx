// The sign-in callback page at "/auth/callback". A placeholder until the page is built.

export function AuthCallbackPage() {
  return (
    <section className="mx-auto max-w-3xl px-8 py-12">
      <h1 className="text-2xl font-semibold">Signing in</h1>
    </section>
  );
}
