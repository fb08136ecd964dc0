// The one entry of every page: the app's styles and its React root with the router.

import './styles.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { createBrowserRouter } from 'react-router';
import { RouterProvider } from 'react-router/dom';
import { routes } from './router';

function start() {
  const root = document.getElementById('root');
  if (!root) throw new Error('The page has no #root element');
  createRoot(root).render(
    <StrictMode>
      <RouterProvider router={createBrowserRouter(routes)} />
    </StrictMode>,
  );
}

// Inside a frame the app would act with the user's session under someone else's page (a site
// that frames it, or a frame smuggled into one of ours): it shows nothing there. The servers'
// frame-ancestors says the same, but not every engine enforces it for our private scheme.
if (window.top === window) start();
else console.error('Quorvane does not run inside a frame.');
