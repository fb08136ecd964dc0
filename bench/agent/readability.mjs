// The reference: Mozilla's Readability over jsdom, as a reader-view user would get it. Prints
// {"texts": {page: text}, "pages_per_second": n, "pages_per_cpu_second": n} for the pages of
// the given folder, measured over `rounds` passes after one unmeasured pass. CPU time counts
// all of the process's threads (garbage collector included), so a loaded host does not count.
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { JSDOM, VirtualConsole } from 'jsdom';
import { Readability } from '@mozilla/readability';

const [dir, roundsArg] = process.argv.slice(2);
const rounds = Number(roundsArg ?? 5);
const pages = readdirSync(dir)
  .filter((name) => name.endsWith('.html'))
  .sort()
  .map((name) => ({ name, bytes: readFileSync(join(dir, name)) }));
const quiet = new VirtualConsole();

function extract(page) {
  // Bytes, so that jsdom decodes the charset the page declares, as it would from the network.
  const dom = new JSDOM(page.bytes, {
    url: `https://bench.example/${page.name}`,
    contentType: 'text/html',
    virtualConsole: quiet,
  });
  const article = new Readability(dom.window.document).parse();
  dom.window.close();
  return article?.textContent ?? '';
}

const texts = {};
for (const page of pages) texts[page.name] = extract(page);
const start = performance.now();
const cpuStart = process.cpuUsage();
for (let r = 0; r < rounds; r++) for (const page of pages) extract(page);
const cpu = process.cpuUsage(cpuStart);
const seconds = (performance.now() - start) / 1000;
const cpuSeconds = (cpu.user + cpu.system) / 1e6;
const extracted = rounds * pages.length;
process.stdout.write(
  JSON.stringify({
    texts,
    pages_per_second: extracted / seconds,
    pages_per_cpu_second: extracted / cpuSeconds,
  }) + '\n',
);
