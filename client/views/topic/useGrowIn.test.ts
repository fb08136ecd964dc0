import { act, renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { useGrowIn } from './useGrowIn';

const nextFrame = () => act(() => new Promise<void>((done) => requestAnimationFrame(() => done())));

describe('useGrowIn', () => {
  it('grows by its step each frame, and draws at once what it has drawn before', async () => {
    const { result, rerender } = renderHook(({ count }) => useGrowIn(count, 8), {
      initialProps: { count: 20 },
    });
    expect(result.current).toBe(8);
    await nextFrame();
    expect(result.current).toBe(16);
    await nextFrame();
    expect(result.current).toBe(20);

    // A window of rows that shrinks and grows back as the reader scrolls is never held back.
    rerender({ count: 12 });
    expect(result.current).toBe(12);
    rerender({ count: 24 });
    expect(result.current).toBe(24);
    // Beyond the most it has drawn, it grows a frame at a time again.
    rerender({ count: 40 });
    expect(result.current).toBe(24);
    await nextFrame();
    expect(result.current).toBe(32);
  });

  it('starts with nothing to draw and grows once the items come', async () => {
    const { result, rerender } = renderHook(({ count }) => useGrowIn(count, 1), {
      initialProps: { count: 0 },
    });
    expect(result.current).toBe(0);
    await nextFrame();
    rerender({ count: 3 });
    expect(result.current).toBe(1);
    await nextFrame();
    expect(result.current).toBe(2);
  });
});
