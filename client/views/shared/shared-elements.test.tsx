import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { displayDomain } from './displayDomain';
import { SourceFavicon } from './SourceFavicon';
import { TagChip } from './TagChip';

describe('displayDomain', () => {
  it.each([
    ['https://www.example.com/a?b=c', 'example.com'],
    ['https://www.www.example.com/', 'www.example.com'],
    ['http://news.example.org:8080/x', 'news.example.org'],
    ['not a url', 'not a url'],
    ['', ''],
  ])('%s gives %s', (url, expected) => {
    expect(displayDomain(url)).toBe(expected);
  });
});

describe('SourceFavicon', () => {
  it('asks for the domain unescaped at twice the size, then falls back to the glyph for good', () => {
    const { container } = render(<SourceFavicon domain="a.com&x=1" size={12} />);
    const img = container.querySelector('img')!;
    expect(img.getAttribute('src')).toMatch(/\/s2\/favicons\?domain=a\.com&x=1&sz=24$/);
    expect(img).toHaveAttribute('alt', '');
    fireEvent.error(img);
    expect(container.querySelector('img')).toBeNull();
    expect(screen.getByText('language')).toHaveStyle({ fontSize: '12px' });
  });
});

describe('TagChip', () => {
  it.each([
    ['blue', 'none', 'bg-[#eff6ff]'],
    ['green', 'gray', 'bg-[#f0fdf4]'],
    ['orange', 'gray', 'bg-[#f3f4f6]'],
  ])('%s with fallback %s is coloured %s', (color, fallback, expected) => {
    render(<TagChip label="Tag" color={color} fallback={fallback as 'none' | 'gray'} />);
    expect(screen.getByText('Tag').className).toContain(expected);
  });

  it('leaves an unknown colour uncoloured without the gray fallback', () => {
    render(<TagChip label="Tag" color="orange" />);
    expect(screen.getByText('Tag').className).not.toMatch(/bg-|text-\[#/);
  });
});
