// The download page at "/download". A placeholder until the page is built.

export function DownloadPage() {
  return (
    <section className="mx-auto max-w-3xl px-8 py-12">
      <h1 className="text-2xl font-semibold">Download Quorvane</h1>
    </section>
  );
}
