// Lint rules for the client. The import zones keep the layers one-way: the core never imports
// views or the app, and each view area imports only itself, the shared view elements and the core;
// and no module reaches itself again through its imports.

import js from '@eslint/js';
import prettier from 'eslint-config-prettier';
import { createNodeResolver, importX } from 'eslint-plugin-import-x';
import reactHooks from 'eslint-plugin-react-hooks';
import { defineConfig } from 'eslint/config';
import globals from 'globals';
import tseslint from 'typescript-eslint';

const areas = ['frame', 'overview', 'topic', 'calendar', 'help', 'download', 'auth', 'not-found'];

export default defineConfig(
  { ignores: ['dist'] },
  js.configs.recommended,
  tseslint.configs.recommended,
  reactHooks.configs.flat.recommended,
  {
    languageOptions: { globals: globals.browser },
    plugins: { 'import-x': importX },
    settings: {
      // no-cycle reads the imported modules itself, with the parser that reads TypeScript.
      'import-x/parsers': { '@typescript-eslint/parser': ['.ts', '.tsx'] },
      'import-x/resolver-next': [createNodeResolver({ extensions: ['.ts', '.tsx', '.js'] })],
    },
    rules: {
      'import-x/no-cycle': 'error',
      'import-x/no-restricted-paths': [
        'error',
        {
          basePath: import.meta.dirname,
          zones: [
            { target: './core', from: './views', message: 'The core never depends on views.' },
            { target: './core', from: './app', message: 'The core never depends on the app.' },
            { target: './views', from: './app', message: 'Views never import the app.' },
            ...areas.map((area) => ({
              target: `./views/${area}`,
              from: './views',
              except: [`./${area}`, './shared'],
              message: 'A view area imports no other area; put shared elements in views/shared.',
            })),
          ],
        },
      ],
    },
  },
  {
    files: ['vite.config.ts', 'eslint.config.js', 'scripts/**'],
    languageOptions: { globals: globals.node },
  },
  prettier,
);
