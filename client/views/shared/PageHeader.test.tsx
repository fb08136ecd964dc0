// The page header's arguments: the breadcrumb forms, the share buttons and the help button.

import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { renderHook } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { describe, expect, it, vi } from 'vitest';
import { PageHeader, type PageHeaderProps } from './PageHeader';
import { useUI } from './ui-context';

function showHeader(props: PageHeaderProps) {
  const router = createMemoryRouter([
    { path: '/', element: <PageHeader {...props} /> },
    { path: '/help', element: <p>help</p> },
  ]);
  render(<RouterProvider router={router} />);
  return router;
}

describe('PageHeader', () => {
  it('shows the whole trail on wide windows and only the last crumb on narrow ones', () => {
    showHeader({ breadcrumbs: ['Library', 'Science', 'Fusion'] });
    const trail = screen.getByRole('navigation', { name: 'Breadcrumbs' });
    expect(trail).toHaveTextContent(/Library.*Science.*Fusion/);
    const narrow = screen.getAllByText('Fusion').find((el) => !trail.contains(el));
    expect(narrow).toHaveClass('md:hidden');
    expect(within(trail).getAllByText('chevron_right')).toHaveLength(2);
  });

  it('leaves out breadcrumbs and share buttons when asked', () => {
    showHeader({ breadcrumbs: ['Calendar'], showBreadcrumbs: false, showShare: false });
    expect(screen.queryByText('Calendar')).not.toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Share' })).not.toBeInTheDocument();
  });

  it('the menu button calls back and the help button goes to the help page', async () => {
    const onMenuClick = vi.fn();
    const router = showHeader({ onMenuClick });
    await userEvent.click(screen.getByRole('button', { name: 'Menu' }));
    expect(onMenuClick).toHaveBeenCalledOnce();
    await userEvent.click(screen.getByTitle('Help Center'));
    expect(router.state.location.pathname).toBe('/help');
  });

  it.each([
    ['subtle', 'border-border-subtle'],
    ['light', 'border-gray-100'],
  ] as const)('a %s bottom border', (border, colour) => {
    showHeader({ border });
    expect(screen.getByRole('banner')).toHaveClass('border-b', colour);
  });

  it('no bottom border when the page asks for none', () => {
    showHeader({ border: 'none' });
    expect(screen.getByRole('banner').className).not.toMatch(/border/);
  });
});

it('useUI outside the provider names the mistake', () => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  expect(() => renderHook(useUI)).toThrow('useUI must be used within a UIProvider');
});
