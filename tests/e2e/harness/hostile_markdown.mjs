// Markdown texts that once held the page's thread for seconds to minutes, and ordinary large ones.
// Each starts with a marker line of its own, so that a test sees it shown, formatted or plain.

const repeat = (unit, bytes) => unit.repeat(Math.ceil(bytes / unit.length));

const words = (bytes) => {
  const sentence = 'The agent read the reports and wrote this sentence about them. ';
  const paragraph = `${sentence.repeat(8)}\n\n`;
  return repeat(paragraph, bytes);
};

/** [name, text] pairs; `marker` is the first line of each. */
export function hostileTexts() {
  const table = [
    '| # | source | note |',
    '|---|---|---|',
    ...Array.from({ length: 5000 }, (_, i) => `| ${i} | example${i}.com | a **note** on row ${i} |`),
  ].join('\n');
  const list = (() => {
    const lines = [];
    let size = 0;
    for (let i = 0; size < 1024 * 1024; i += 1) {
      const line = `${' '.repeat((2 * i) % 4000)}- item ${i}`;
      lines.push(line);
      size += line.length + 1;
    }
    return lines.join('\n');
  })();
  const cases = [
    ['91 kB of nested emphasis', repeat('*a _b ', 91 * 1024)],
    ['100 kB of [', repeat('[', 100 * 1024)],
    ['100 kB of > ', repeat('> ', 100 * 1024)],
    ['a 1 MB nested list', list],
    ['a plain 1 MB answer', words(1024 * 1024)],
    ['a plain 4 MB answer', words(4 * 1024 * 1024)],
    ['a 5,000-row table', table],
    ['a 250 kB answer', words(250 * 1024)],
  ];
  return cases.map(([name, body], index) => {
    const marker = `Marker${index}`;
    return { name, marker, text: `${marker}\n\n${body}` };
  });
}
