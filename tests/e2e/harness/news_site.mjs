// A small news site of the tests' own on loopback: a search that answers an RSS feed of its two
// stories, and each story's article page wrapped in the boilerplate of a real news site
// (navigation, a cookie banner, a "Most read" box, a footer) that a reader must leave out.
import { createServer } from 'node:http';

export const STORIES = [
  {
    path: '/news/tidal-lagoon',
    title: 'Tidal lagoon approved for Swansea Bay',
    text: [
      'Ministers approved the Swansea Bay tidal lagoon on Tuesday, clearing the way for the first power station of its kind.',
      'The lagoon will generate 320 megawatts from the rise and fall of the tide, enough for 155,000 homes.',
      'Local fishermen welcomed the decision but asked for guarantees on access to the bay during the works.',
    ],
  },
  {
    path: '/news/turbine-record',
    title: 'Tidal turbine sets output record in Orkney',
    text: [
      'A tidal turbine in the Orkney Islands produced 3.2 gigawatt hours in its first year, a record for one machine.',
      'The turbine sits on the seabed in the Fall of Warness, where currents reach four metres a second.',
      'Its operator plans to add two more turbines to the array once the inspection is done.',
    ],
  },
];

function articlePage({ title, text }) {
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>${title} | Coastline News</title>
<meta property="article:published_time" content="${new Date(Date.now() - 86400000).toISOString()}"></head>
<body><nav><a href="/">Home</a> <a href="/world">World</a></nav>
<div class="cookie-banner">We use cookies. <button>Accept all cookies</button></div>
<main><article><h1>${title}</h1>${text.map((p) => `<p>${p}</p>`).join('')}</article>
<aside class="most-read"><h2>Most read</h2><ul><li><a href="/x">Celebrity chef opens a cafe</a></li></ul></aside></main>
<footer>© 2026 Coastline News. All rights reserved.</footer></body></html>`;
}

/** Starts the site; `url` is its address, under which `/search?q=` answers the feed. */
export async function startNewsSite() {
  let siteUrl;
  const site = createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    if (url.pathname === '/robots.txt') return response.end('User-agent: *\nAllow: /\n');
    if (url.pathname === '/search') {
      response.setHeader('Content-Type', 'application/rss+xml');
      const items = STORIES.map(
        (story) =>
          `<item><title>${story.title}</title><link>${siteUrl}${story.path}</link>` +
          `<pubDate>${new Date(Date.now() - 86400000).toUTCString()}</pubDate></item>`,
      );
      return response.end(`<?xml version="1.0"?><rss version="2.0"><channel><title>Search</title>${items.join('')}</channel></rss>`);
    }
    const story = STORIES.find((candidate) => candidate.path === url.pathname);
    if (!story) {
      response.statusCode = 404;
      return response.end();
    }
    response.setHeader('Content-Type', 'text/html; charset=utf-8');
    response.end(articlePage(story));
  });
  await new Promise((resolve) => site.listen(0, '127.0.0.1', resolve));
  siteUrl = `http://127.0.0.1:${site.address().port}`;
  return { url: siteUrl, close: () => new Promise((resolve) => site.close(resolve)) };
}
