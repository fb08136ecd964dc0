// The research agent with a language model, in the real window: a service started with
// `--agent web` and a stand-in model server researches a Topic created from the Overview prompt
// on a small news site of the test's own; the page shows the model's title and its summary with
// citations that link to the real articles, and a question asked in the chat gets the model's
// answer.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { signInAs, startService } from '../browser/browser-harness.mjs';
import { ORIGIN, launchDesktop, storeSession } from '../harness/desktop.mjs';
import { STORIES, startNewsSite } from '../harness/news_site.mjs';
import { windowsNamed } from '../harness/session.mjs';
import { startStandInModel } from '../harness/stand_in_model.mjs';

const shows = (text) => `document.body.innerText.includes(${JSON.stringify(text)})`;
const SUMMARY = 'Model summary: a lagoon was approved';
const ANSWER = 'From the model: the lagoon will power 155,000 homes';

/** What the stand-in model writes for each step: notes per article, the summary, an answer. */
function writing(body) {
  const request = JSON.stringify(body);
  if (request.includes('article_notes')) {
    return JSON.stringify({ summary: 'Notes on this article.', facts: ['a fact'], events: [], tags: ['tidal power'] });
  }
  if (request.includes('topic_summary')) {
    return JSON.stringify({
      title: 'Tidal Power Projects',
      expected_info: 'Which tidal projects are approved and when they start.',
      summary: `${SUMMARY} [1] while a turbine set a record [2].`,
      points: ['Lagoon approved [1]', 'Turbine record [2]', 'More turbines planned'],
    });
  }
  return `${ANSWER} [1].`;
}

describe('the research agent with a model, in the window', () => {
  let site;
  let model;
  let service;
  let desktop;
  let mainWindow;

  before(async () => {
    site = await startNewsSite();
    model = await startStandInModel(writing);
    service = await startService({
      args: [
        '--agent', 'web', '--search-url', `${site.url}/search?q={query}`, '--allow-private-sources',
        '--model-url', model.url, '--model', 'stand-in',
      ],
    });
    desktop = await launchDesktop({ args: [`--service-url=${service.url}`] });
    const { token, user } = await signInAs(service.url, 'model@example.org');
    await storeSession(desktop, { token, user });
    [mainWindow] = await windowsNamed(desktop.env, 'Quorvane');
  });

  after(async () => {
    await desktop?.quit();
    await service?.stop();
    await model?.close();
    await site?.close();
  });

  /** Types `text` into the field `selector` with real key presses, then presses Enter. */
  async function typeInto(selector, text) {
    // Xvfb has no window manager: the window is given the keyboard directly.
    await desktop.xdotool('windowfocus', '--sync', mainWindow);
    await desktop.execute(`document.querySelector(${JSON.stringify(selector)}).focus();`);
    await desktop.xdotool('type', '--delay', '20', text);
    await desktop.waitForScript(`document.querySelector(${JSON.stringify(selector)}).value === ${JSON.stringify(text)}`);
    await desktop.xdotool('key', 'Return');
  }

  test('a new Topic gets the model-written summary with working citations, and a question its answer', async () => {
    await desktop.navigate(`${ORIGIN}/`);
    await desktop.waitForScript(`document.querySelector('input[placeholder="Ask anything"]') !== null`);
    await typeInto('input[placeholder="Ask anything"]', 'tidal power');
    await desktop.waitForScript(`location.pathname.startsWith('/topic/')`);

    // The model's streamed reply passes through the activity log first, so the summary is known
    // by its formatted citations, not by its words alone.
    const formattedSummary = `[...document.querySelectorAll('p')].find((p) => p.textContent.includes(${JSON.stringify(SUMMARY)}) && p.querySelector('a'))`;
    await desktop.waitForScript(`${formattedSummary} !== undefined`, { timeoutMs: 90000 });
    await desktop.waitForScript(`document.querySelector('h1')?.textContent === 'Tidal Power Projects'`, { timeoutMs: 20000 });
    // Each citation is a link to the article it cites.
    const cited = await desktop.execute(`
      return [...${formattedSummary}.querySelectorAll('a')].map((a) => a.getAttribute('href'));`);
    assert.deepEqual(cited.sort(), STORIES.map((story) => `${site.url}${story.path}`).sort());

    await typeInto('textarea[aria-label="Question"], input[aria-label="Question"]', 'How many homes?');
    await desktop.waitForScript(shows(ANSWER), { timeoutMs: 60000 });
    const asked = model.requests.filter((body) => JSON.stringify(body).includes('How many homes?'));
    assert.equal(asked.length, 1, 'the question went to the model once');
  });
});
