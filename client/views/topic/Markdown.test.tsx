import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { MarkdownText } from './Markdown';

const html = (text: string) => render(<MarkdownText text={text} look="summary" />).container;

describe('MarkdownText', () => {
  it('shows raw HTML as literal text and never builds its elements', () => {
    const container = html(
      'Hi <img src=x onerror="alert(1)"> <script>alert(2)</script>\n\n<iframe src="https://x.com"></iframe>',
    );
    expect(container.querySelector('img, script, iframe')).toBeNull();
    expect(container.textContent).toContain('<script>alert(2)</script>');
    expect(container.textContent).toContain('<iframe src="https://x.com"></iframe>');
  });

  it.each([
    ['javascript:alert(1)', ''],
    ['JavaScript:alert(1)', ''],
    ['data:text/html;base64,PHNjcmlwdD4=', ''],
    ['vbscript:x', ''],
    ['https://example.com/a', 'https://example.com/a'],
    ['MAILTO:a@example.com', 'MAILTO:a@example.com'],
    ['/topic/3', '/topic/3'],
  ])('a link to %s keeps the address %j', (url, kept) => {
    const link = html(`[link](<${url}>)`).querySelector('a')!;
    expect(link.getAttribute('href')).toBe(kept);
    expect(link.getAttribute('target')).toBeNull();
  });

  it('drops a data: image address', () => {
    const image = html('![i](data:image/png;base64,AAAA)').querySelector('img')!;
    expect(image.getAttribute('src') ?? '').toBe('');
  });

  it('has the GitHub extensions: tables, strikethrough, tasks, autolinks, footnotes', () => {
    const container = html(
      '| a | b |\n|---|---|\n| 1 | 2 |\n\n~one~ ~~two~~\n\n- [x] done\n\nwww.example.com\n\nNote[^1]\n\n[^1]: Foot',
    );
    expect(container.querySelectorAll('td')).toHaveLength(2);
    expect(container.querySelectorAll('del')).toHaveLength(2);
    expect(container.querySelector('input[type=checkbox]')).toBeChecked();
    expect(container.querySelector('a[href="http://www.example.com"]')).not.toBeNull();
    const heading = container.querySelector('section h2')!;
    expect(heading).toHaveTextContent('Footnotes');
    expect(heading).not.toHaveClass('sr-only');
    expect(container.querySelector('[data-footnote-backref]')).toHaveTextContent('↩');
  });
});
