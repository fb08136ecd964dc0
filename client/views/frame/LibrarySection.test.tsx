// The Topic tree in the sidebar against a fake service: the first load and the open way to the
// Topic of a first visit, row clicks, the session's effect on the tree, new folders, the row
// menu and deletion.

import { act, configure, fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useParams } from 'react-router';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { TopicTree } from '../../core/records';
import { announceTreeChange } from '../../core/tree-changes';
import { useAuth } from '../../core/session';
import { captureConsole, renderRoutes } from '../../test/render';
import { PageLayout } from '../shared/PageLayout';
import { Frame } from './Frame';

// Each test clicks through a whole tree view in jsdom, which is slow on a busy machine.
vi.setConfig({ testTimeout: 30000 });
// The tree view's chunk loads on demand, which takes seconds when the machine is busy.
configure({ asyncUtilTimeout: 10000 });

// jsdom lays nothing out: the sidebar's scroller gets a window's height, so that the tree's
// window of rows holds every row of the demo tree.
beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(800);
});

const demo = { name: 'Demo User', email: 'demo@example.com' };

// Markets (Stocks, Crypto (Bitcoin ETF flows)), Climate policy
const demoTree: TopicTree = {
  roots: [
    {
      id: 1,
      name: 'Markets',
      icon: 'folder',
      children: [
        { id: 2, name: 'Stocks' },
        { id: 3, name: 'Crypto', icon: 'folder', children: [{ id: 4, name: 'Bitcoin ETF flows' }] },
      ],
    },
    { id: 5, name: 'Climate policy' },
  ],
};

interface Sent {
  method: string;
  url: string;
  body?: unknown;
}

/** Answers the session check, the tree and the edits; `failing` lists "METHOD url" to refuse. */
function fakeService() {
  const service = { tree: demoTree, sent: [] as Sent[], failing: new Set<string>() };
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const method = init.method ?? 'GET';
      const body = typeof init.body === 'string' ? JSON.parse(init.body) : undefined;
      service.sent.push({ method, url, body });
      if (service.failing.has(`${method} ${url}`)) {
        return Response.json({ detail: 'refused' }, { status: 500 });
      }
      if (url === '/api/users/me') return Response.json(demo);
      if (url === '/api/tree') return Response.json(service.tree);
      if (method === 'POST') return Response.json({ id: 99 }, { status: 201 });
      return new Response(null, { status: 204 });
    }),
  );
  return service;
}

function SignInButton() {
  const { login } = useAuth();
  return (
    <button type="button" onClick={() => login('tok2', { ...demo, name: 'Next User' })}>
      Test sign-in
    </button>
  );
}

function TopicStub() {
  return <PageLayout>Topic page {useParams().id}</PageLayout>;
}

function show(path = '/', { signedIn = true } = {}) {
  if (signedIn) {
    localStorage.setItem('token', 'tok');
    localStorage.setItem('user', JSON.stringify(demo));
  }
  const service = fakeService();
  const lines = captureConsole();
  const view = renderRoutes(
    [
      {
        element: <Frame />,
        children: [
          { path: '/', element: <SignInButton /> },
          { path: '/topic/:id', element: <TopicStub /> },
        ],
      },
    ],
    path,
  );
  return { ...view, service, lines };
}

const tree = () => screen.findByRole('tree', { name: 'Library' });
const row = (title: string) => screen.getByRole('treeitem', { name: new RegExp(`^${title}`) });
const rowBody = (title: string) =>
  row(title).querySelector<HTMLElement>('[data-rct-item-interactive]')!;
const treeLoads = (sent: Sent[]) => sent.filter((s) => s.url === '/api/tree').length;

describe('loading', () => {
  it('a first visit elsewhere shows the top level only', async () => {
    const { lines } = show('/');
    await tree();
    await screen.findByText('Markets');
    expect(screen.getByText('Climate policy')).toBeInTheDocument();
    expect(screen.queryByText('Stocks')).not.toBeInTheDocument();
    expect(lines).toContain('[Sidebar] fetchTree completed: N/A false');
  });

  it('a first visit to a Topic two folders deep opens both folders and selects it', async () => {
    const { lines } = show('/topic/4');
    await tree();
    const topic = await screen.findByText('Bitcoin ETF flows');
    expect(row('Markets')).toHaveAttribute('aria-expanded', 'true');
    expect(row('Crypto')).toHaveAttribute('aria-expanded', 'true');
    expect(row('Bitcoin ETF flows')).toHaveAttribute('aria-selected', 'true');
    expect(rowBody('Bitcoin ETF flows')).toHaveAttribute('data-rct-item-focus', 'true');
    // The active row, by the location path.
    expect(topic.parentElement).toHaveClass('bg-gray-100', 'font-medium', 'text-text-main');
    expect(lines).toContain('[Sidebar] Fetching tree... 4');
    expect(lines).toContain('[Sidebar] Setting initialViewState: 4 3,1');
  });

  it('does not load again on later page changes', async () => {
    const { service, router, lines } = show('/');
    await screen.findByText('Markets');
    await act(() => router.navigate('/topic/5'));
    await screen.findByText('Topic page 5');
    expect(treeLoads(service.sent)).toBe(1);
    expect(lines).toContain('[Sidebar] Already loaded, skipping fetch');
  });

  it('a failed load shows no tree and says so on the console', async () => {
    localStorage.setItem('token', 'tok');
    localStorage.setItem('user', JSON.stringify(demo));
    const service = fakeService();
    service.failing.add('GET /api/tree');
    const lines = captureConsole();
    renderRoutes([{ element: <Frame />, children: [{ path: '/', element: <p>Home</p> }] }]);
    await waitFor(() =>
      expect(lines).toContain('Failed to fetch tree structure: ApiError: refused'),
    );
    expect(screen.queryByRole('tree')).not.toBeInTheDocument();
  });
});

describe('a large folder', () => {
  // One folder of 1,000 Topics named "1 of 1000" to "1000 of 1000".
  const bigTree: TopicTree = {
    roots: [
      {
        id: 1,
        name: 'Big folder',
        icon: 'folder',
        children: Array.from({ length: 1000 }, (_, i) => ({ id: i + 2, name: `${i + 1} of 1000` })),
      },
    ],
  };

  it('draws only the rows in view, each placed in the whole, and the keyboard reaches the end', async () => {
    const { service } = show('/');
    service.tree = bigTree;
    await screen.findByText('Big folder');
    const user = userEvent.setup();
    await user.click(rowBody('Big folder'));
    await screen.findByText('1 of 1000');
    expect(screen.getAllByRole('treeitem').length).toBeLessThan(60);
    expect(screen.queryByText('1000 of 1000')).not.toBeInTheDocument();
    expect(row('Big folder')).toHaveAttribute('aria-level', '1');
    expect(row('1 of 1000')).toHaveAttribute('aria-level', '2');
    expect(row('1 of 1000')).toHaveAttribute('aria-posinset', '1');
    expect(row('1 of 1000')).toHaveAttribute('aria-setsize', '1000');

    // End moves the focus to a row that was not drawn: it is drawn and takes the focus.
    await user.keyboard('{End}');
    await waitFor(() => expect(rowBody('1000 of 1000')).toHaveFocus(), { timeout: 5000 });
    expect(row('1000 of 1000')).toHaveAttribute('aria-posinset', '1000');
    await user.keyboard('{ArrowUp}');
    await waitFor(() => expect(rowBody('999 of 1000')).toHaveFocus());
  });
});

describe('row clicks', () => {
  it('a folder row toggles once per click; a Topic row opens its page and is selected', async () => {
    const { router } = show('/topic/4');
    await tree();
    await screen.findByText('Bitcoin ETF flows');
    const user = userEvent.setup();
    await user.click(screen.getByText('Crypto'));
    expect(row('Crypto')).toHaveAttribute('aria-expanded', 'false');
    await user.click(screen.getByText('Crypto'));
    expect(row('Crypto')).toHaveAttribute('aria-expanded', 'true');
    await user.click(screen.getByText('Markets'));
    expect(row('Markets')).toHaveAttribute('aria-expanded', 'false');
    await user.click(screen.getByText('Markets'));
    expect(row('Markets')).toHaveAttribute('aria-expanded', 'true');

    await user.click(screen.getByRole('button', { name: 'Menu' }));
    await user.click(screen.getByText('Climate policy'));
    expect(router.state.location.pathname).toBe('/topic/5');
    expect(row('Climate policy')).toHaveAttribute('aria-selected', 'true');
    // The slid-in sidebar stays open.
    expect(screen.getByRole('complementary', { name: 'Sidebar' })).toHaveClass('translate-x-0');
  });

  it('a Ctrl-click on a Topic still opens it, and adds it to the selection', async () => {
    const { router } = show('/');
    await screen.findByText('Markets');
    const user = userEvent.setup();
    await user.click(screen.getByText('Markets'));
    await user.click(await screen.findByText('Stocks'));
    await user.keyboard('{Control>}');
    await user.click(screen.getByText('Climate policy'));
    await user.keyboard('{/Control}');
    expect(router.state.location.pathname).toBe('/topic/5');
    expect(row('Stocks')).toHaveAttribute('aria-selected', 'true');
    expect(row('Climate policy')).toHaveAttribute('aria-selected', 'true');
  });
});

describe('the session', () => {
  it('sign-out removes the tree and a later sign-in loads the new user’s', async () => {
    const { service } = show('/');
    await screen.findByText('Markets');
    const user = userEvent.setup();
    await user.click(screen.getByTitle('Logout'));
    expect(screen.queryByRole('tree')).not.toBeInTheDocument();
    expect(screen.queryByText('Markets')).not.toBeInTheDocument();

    service.tree = { roots: [{ id: 8, name: 'Next user topic' }] };
    await user.click(screen.getByRole('button', { name: 'Test sign-in' }));
    await screen.findByText('Next user topic');
    expect(treeLoads(service.sent)).toBe(2);
    // After the tree come only its Topics, loaded for their unread counts.
    await waitFor(() => {
      const urls = service.sent.map((sent) => sent.url);
      expect(urls.slice(urls.lastIndexOf('/api/tree'))).toEqual(['/api/tree', '/api/topics/8']);
    });
  });

  it('a sign-in after a failed first load shows the tree at once', async () => {
    const { service } = show('/', { signedIn: false });
    await waitFor(() => expect(treeLoads(service.sent)).toBe(1));
    await userEvent.click(screen.getByRole('button', { name: 'Test sign-in' }));
    await screen.findByText('Markets');
  });
});

describe('new folders', () => {
  it('"Create Folder" opens a focused input; blank Enter sends nothing; a name creates it', async () => {
    const { service } = show('/');
    await screen.findByText('Markets');
    const user = userEvent.setup();
    await user.click(screen.getByTitle('Create Folder'));
    const input = screen.getByPlaceholderText('Folder Name...');
    expect(input).toHaveFocus();
    await user.type(input, '   {Enter}');
    expect(screen.queryByPlaceholderText('Folder Name...')).not.toBeInTheDocument();
    expect(service.sent.filter((s) => s.method === 'POST')).toEqual([]);

    // The text stays for the next opening; Escape keeps it too.
    await user.click(screen.getByTitle('Create Folder'));
    await user.type(screen.getByPlaceholderText('Folder Name...'), 'x{Escape}');
    await user.click(screen.getByTitle('Create Folder'));
    expect(screen.getByPlaceholderText('Folder Name...')).toHaveValue('   x');

    await user.clear(screen.getByPlaceholderText('Folder Name...'));
    service.tree = { roots: [...demoTree.roots!, { id: 99, name: ' News ', icon: 'folder' }] };
    await user.type(screen.getByPlaceholderText('Folder Name...'), ' News {Enter}');
    await waitFor(() => expect(treeLoads(service.sent)).toBe(2));
    expect(service.sent.find((s) => s.method === 'POST')).toEqual({
      method: 'POST',
      url: '/api/topics',
      body: { name: ' News ', icon: 'folder' },
    });
    await screen.findByText('News');
    expect(screen.queryByPlaceholderText('Folder Name...')).not.toBeInTheDocument();
  });

  it('a refused folder keeps the input open with its text', async () => {
    const { service, lines } = show('/');
    await screen.findByText('Markets');
    service.failing.add('POST /api/topics');
    const user = userEvent.setup();
    await user.click(screen.getByTitle('Create Folder'));
    await user.type(screen.getByPlaceholderText('Folder Name...'), 'News{Enter}');
    await waitFor(() => expect(lines).toContain('Failed to create folder: ApiError: refused'));
    expect(screen.getByPlaceholderText('Folder Name...')).toHaveValue('News');
    expect(treeLoads(service.sent)).toBe(1);
    // The user sees why: the service's own reason, beside the input.
    expect(screen.getByRole('alert')).toHaveTextContent('refused');
  });

  it('signed out, a new folder says to sign in and sends nothing', async () => {
    const { service } = show('/', { signedIn: false });
    await waitFor(() => expect(treeLoads(service.sent)).toBe(1));
    const user = userEvent.setup();
    await user.click(screen.getByTitle('Create Folder'));
    await user.type(screen.getByPlaceholderText('Folder Name...'), 'News{Enter}');
    expect(await screen.findByRole('alert')).toHaveTextContent('Sign in to create folders');
    expect(service.sent.some((s) => s.method === 'POST')).toBe(false);
    expect(screen.getByPlaceholderText('Folder Name...')).toHaveValue('News');
  });

  it('"Add Subfolder" on a closed folder opens it and creates the folder inside', async () => {
    const { service } = show('/');
    await screen.findByText('Markets');
    const user = userEvent.setup();
    await user.click(within(row('Markets')).getAllByTitle('More actions')[0]);
    await user.click(screen.getByRole('menuitem', { name: /Add Subfolder/ }));
    expect(screen.queryByRole('menu')).not.toBeInTheDocument();
    expect(row('Markets')).toHaveAttribute('aria-expanded', 'true');
    const input = screen.getByPlaceholderText('Folder Name...');
    expect(input).toHaveFocus();
    // After the folder's children, indented one level deeper than they are.
    expect(input.parentElement).toHaveStyle({ paddingLeft: '24px' });
    expect(row('Crypto').nextElementSibling).toContainElement(input);

    // Keys typed here are not the tree view's: Space and arrows stay in the field.
    await user.type(input, 'Q 2{ArrowLeft}{Enter}');
    await waitFor(() => expect(treeLoads(service.sent)).toBe(2));
    expect(service.sent.find((s) => s.method === 'POST')?.body).toEqual({
      name: 'Q 2',
      icon: 'folder',
      parent_id: 1,
    });
  });

  it('Escape in the subfolder input closes it and clears its text', async () => {
    show('/');
    await screen.findByText('Markets');
    const user = userEvent.setup();
    await user.click(within(row('Markets')).getAllByTitle('More actions')[0]);
    await user.click(screen.getByRole('menuitem', { name: /Add Subfolder/ }));
    await user.type(screen.getByPlaceholderText('Folder Name...'), 'abc{Escape}');
    expect(screen.queryByPlaceholderText('Folder Name...')).not.toBeInTheDocument();
    await user.click(within(row('Markets')).getAllByTitle('More actions')[0]);
    await user.click(screen.getByRole('menuitem', { name: /Add Subfolder/ }));
    expect(screen.getByPlaceholderText('Folder Name...')).toHaveValue('');
  });
});

describe('the row menu', () => {
  it('one menu at a time, below its button; a click elsewhere closes it', async () => {
    show('/');
    await screen.findByText('Markets');
    const user = userEvent.setup();
    const marketsButton = within(row('Markets')).getAllByTitle('More actions')[0];
    vi.spyOn(marketsButton, 'getBoundingClientRect').mockReturnValue(
      DOMRect.fromRect({ x: 200, y: 100, width: 24, height: 24 }),
    );
    await user.click(marketsButton);
    const menu = screen.getByRole('menu');
    expect(menu).toHaveStyle({ top: '128px', left: '200px' });
    expect(
      within(menu)
        .getAllByRole('menuitem')
        .map((e) => e.textContent),
    ).toEqual(['create_new_folderAdd Subfolder', 'deleteDelete']);
    // Markets has nowhere to move to: it is at the top level and holds the only other folder.
    // The button's click reached no row.
    expect(row('Markets')).toHaveAttribute('aria-expanded', 'false');

    await user.click(within(row('Climate policy')).getByTitle('More actions'));
    expect(screen.getAllByRole('menu')).toHaveLength(1);
    expect(
      within(screen.getByRole('menu'))
        .getAllByRole('menuitem')
        .map((e) => e.textContent),
    ).toEqual(['drive_file_moveMove to…', 'deleteDelete']);

    await user.click(screen.getByRole('menu'));
    expect(screen.getByRole('menu')).toBeInTheDocument();
    await user.click(screen.getByText('Library'));
    expect(screen.queryByRole('menu')).not.toBeInTheDocument();
  });
});

describe('deletion', () => {
  async function askToDelete(title: string) {
    const user = userEvent.setup();
    await user.click(within(row(title)).getAllByTitle('More actions')[0]);
    await user.click(screen.getByRole('menuitem', { name: /Delete/ }));
    return user;
  }

  it('asks with the title, and "Cancel" and the dark layer delete nothing', async () => {
    const { service } = show('/');
    await screen.findByText('Markets');
    const user = await askToDelete('Climate policy');
    const dialog = screen.getByRole('dialog', { name: 'Delete Topic' });
    expect(dialog).toHaveTextContent(
      'Are you sure you want to delete "Climate policy"? This action cannot be undone.',
    );
    await user.click(screen.getByTestId('delete-backdrop'));
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    await user.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(service.sent.some((s) => s.method === 'DELETE')).toBe(false);
  });

  it('starts on "Cancel", keeps Tab inside, and Escape cancels', async () => {
    const { service } = show('/');
    await screen.findByText('Markets');
    const user = await askToDelete('Climate policy');
    const dialog = screen.getByRole('dialog', { name: 'Delete Topic' });
    const cancel = within(dialog).getByRole('button', { name: 'Cancel' });
    expect(cancel).toHaveFocus();
    await user.tab();
    expect(within(dialog).getByRole('button', { name: 'Delete' })).toHaveFocus();
    await user.tab();
    expect(cancel).toHaveFocus();

    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(document.querySelector('[inert]')).toBeNull();
    expect(service.sent.some((s) => s.method === 'DELETE')).toBe(false);
  });

  it('deleting the open Topic goes to "/" and reloads the tree', async () => {
    const { service, router } = show('/topic/5');
    await screen.findByText('Climate policy');
    service.tree = { roots: [demoTree.roots![0]] };
    const user = await askToDelete('Climate policy');
    await user.click(screen.getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(router.state.location.pathname).toBe('/'));
    expect(service.sent.find((s) => s.method === 'DELETE')?.url).toBe('/api/topics/5');
    await waitFor(() => expect(screen.queryByText('Climate policy')).not.toBeInTheDocument());
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(treeLoads(service.sent)).toBe(2);
  });

  it('deleting a folder that holds the open Topic stays on the page', async () => {
    const { router } = show('/topic/4');
    await tree();
    await screen.findByText('Bitcoin ETF flows');
    const user = await askToDelete('Crypto');
    await user.click(screen.getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(router.state.location.pathname).toBe('/topic/4');
  });

  it('a refused deletion keeps the dialog open', async () => {
    const { service, lines } = show('/');
    await screen.findByText('Markets');
    service.failing.add('DELETE /api/topics/5');
    const user = await askToDelete('Climate policy');
    await user.click(screen.getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(lines).toContain('Failed to delete topic: ApiError: refused'));
    expect(screen.getByRole('dialog')).toBeInTheDocument();
  });
});

/** The demo tree with `topic` added in Crypto (3) or at the top level. */
function withTopic(parent: 3 | undefined, topic = { id: 99, name: 'Fusion power' }) {
  const copy = structuredClone(demoTree);
  if (parent === 3) copy.roots![0].children![1].children!.push(topic);
  else copy.roots!.push(topic);
  return copy;
}

describe('reloads keep the user’s place', () => {
  it('a Topic created elsewhere appears, in its folder opened, and open folders stay open', async () => {
    const { service } = show('/');
    await screen.findByText('Markets');
    const user = userEvent.setup();
    await user.click(screen.getByText('Markets'));
    await user.click(await screen.findByText('Stocks'));
    service.tree = withTopic(3);
    act(() => announceTreeChange('3'));
    await screen.findByText('Fusion power');
    expect(row('Markets')).toHaveAttribute('aria-expanded', 'true');
    expect(row('Crypto')).toHaveAttribute('aria-expanded', 'true');
    expect(row('Stocks')).toHaveAttribute('aria-selected', 'true');
  });

  it('a new top-level folder keeps the open folders; a deleted open folder drops out', async () => {
    const { service } = show('/');
    await screen.findByText('Markets');
    const user = userEvent.setup();
    await user.click(screen.getByText('Markets'));
    await user.click(await screen.findByText('Crypto'));
    await screen.findByText('Bitcoin ETF flows');
    await user.click(screen.getByTitle('Create Folder'));
    service.tree = withTopic(undefined, { id: 99, name: 'News' });
    await user.type(screen.getByPlaceholderText('Folder Name...'), 'News{Enter}');
    await screen.findByText('News');
    expect(row('Markets')).toHaveAttribute('aria-expanded', 'true');
    expect(row('Crypto')).toHaveAttribute('aria-expanded', 'true');

    // Crypto goes; Markets stays open, and nothing is left of Crypto.
    const gone = structuredClone(demoTree);
    gone.roots![0].children!.pop();
    service.tree = gone;
    await user.click(within(row('Crypto')).getAllByTitle('More actions')[0]);
    await user.click(screen.getByRole('menuitem', { name: /Delete/ }));
    await user.click(screen.getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(treeLoads(service.sent)).toBe(3));
    await screen.findByText('Stocks');
    expect(row('Markets')).toHaveAttribute('aria-expanded', 'true');
    expect(screen.queryByText('Crypto')).not.toBeInTheDocument();
  });

  it('coming back to the window after a minute away reloads the tree; a short absence does not', async () => {
    const { service } = show('/');
    await screen.findByText('Markets');
    const now = vi.spyOn(Date, 'now');
    const away = (ms: number) => {
      now.mockReturnValue(1_000_000);
      act(() => void window.dispatchEvent(new Event('blur')));
      now.mockReturnValue(1_000_000 + ms);
      act(() => void window.dispatchEvent(new Event('focus')));
    };
    away(30_000);
    expect(treeLoads(service.sent)).toBe(1);
    service.tree = withTopic(undefined);
    away(60_000);
    await screen.findByText('Fusion power');
    expect(treeLoads(service.sent)).toBe(2);
  });
});

describe('the keyboard alone', () => {
  /** Focuses the row of `title` among the top level, with the keys only after one click. */
  async function focusTopLevel(title: string) {
    const user = userEvent.setup();
    // A click on a folder toggles it: two leave it as it was, with the focus in the tree.
    await user.click(screen.getByText('Markets'));
    await user.click(screen.getByText('Markets'));
    const order = ['Markets', 'Climate policy'];
    for (let i = 0; i < order.indexOf(title); i++) await user.keyboard('{ArrowDown}');
    await waitFor(() => expect(rowBody(title)).toHaveFocus());
    return user;
  }

  it.each([['{Enter}'], [' ']])('%s on a Topic row opens the Topic', async (key) => {
    const { router } = show('/');
    await screen.findByText('Markets');
    const user = await focusTopLevel('Climate policy');
    await user.keyboard(key);
    await waitFor(() => expect(router.state.location.pathname).toBe('/topic/5'));
  });

  it.each([['{Shift>}{F10}{/Shift}'], ['{ContextMenu}']])(
    '%s opens the row’s "More actions" on its first entry; Escape returns to the row',
    async (keys) => {
      show('/');
      await screen.findByText('Markets');
      const user = await focusTopLevel('Climate policy');
      await user.keyboard(keys);
      // Engines follow those keys with a context-menu event: it neither closes the row's menu
      // nor lets the engine show a menu of its own over it.
      expect(fireEvent.contextMenu(rowBody('Climate policy'))).toBe(false);
      const menu = screen.getByRole('menu');
      expect(within(menu).getAllByRole('menuitem')[0]).toHaveFocus();
      await user.keyboard('{ArrowDown}');
      expect(within(menu).getAllByRole('menuitem')[1]).toHaveFocus();
      await user.keyboard('{Escape}');
      expect(screen.queryByRole('menu')).not.toBeInTheDocument();
      expect(rowBody('Climate policy')).toHaveFocus();
    },
  );

  it('a right-click on a row opens its "More actions" instead of the engine\'s menu', async () => {
    show('/');
    await screen.findByText('Markets');
    expect(fireEvent.contextMenu(rowBody('Climate policy'))).toBe(false);
    expect(screen.getByRole('menu', { name: 'More actions' })).toBeInTheDocument();
    expect(screen.getByRole('menuitem', { name: /Move to…/ })).toHaveFocus();
  });

  it('"Move to…" lists the folders a row may go to, and moves it there', async () => {
    const { service } = show('/');
    await screen.findByText('Markets');
    const user = userEvent.setup();
    await user.click(within(row('Markets')).getAllByTitle('More actions')[0]);
    // Not into itself or anything under it, and the top level is where it already is.
    expect(screen.queryByRole('menuitem', { name: /Move to…/ })).not.toBeInTheDocument();

    await user.keyboard('{Escape}');
    await user.click(within(row('Climate policy')).getByTitle('More actions'));
    await user.click(screen.getByRole('menuitem', { name: /Move to…/ }));
    const places = within(screen.getByRole('menu')).getAllByRole('menuitem');
    expect(places.map((e) => e.textContent)).toEqual(['Markets', 'Crypto']);
    expect(places[0]).toHaveFocus();
    service.tree = withTopic(3, { id: 5, name: 'Climate policy' });
    service.tree.roots!.splice(1, 1);
    await user.click(places[1]);
    await waitFor(() => expect(treeLoads(service.sent)).toBe(2));
    expect(service.sent.find((s) => s.method === 'PATCH')).toEqual({
      method: 'PATCH',
      url: '/api/topics/5',
      body: { parent_id: 3 },
    });
    await waitFor(() => expect(row('Crypto')).toHaveAttribute('aria-expanded', 'true'));
    expect(row('Markets')).toHaveAttribute('aria-expanded', 'true');
  });

  it('"Move to…" offers "Top level" to a nested row, which moves it out', async () => {
    const { service } = show('/topic/4');
    await screen.findByText('Bitcoin ETF flows');
    const user = userEvent.setup();
    await user.click(within(row('Bitcoin ETF flows')).getByTitle('More actions'));
    await user.click(screen.getByRole('menuitem', { name: /Move to…/ }));
    const places = within(screen.getByRole('menu')).getAllByRole('menuitem');
    expect(places.map((e) => e.textContent)).toEqual(['Top level', 'Markets']);
    await user.click(places[0]);
    await waitFor(() => expect(service.sent.some((s) => s.method === 'PATCH')).toBe(true));
    expect(service.sent.find((s) => s.method === 'PATCH')?.body).toEqual({});
  });
});
