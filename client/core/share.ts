// Sharing a Topic: a Markdown digest of it, put on the clipboard (the system's, in the desktop
// window, through the shell).

import type { TopicDetail } from './records';
import { invoke, isDesktopShell } from './shell-bridge';

export const DIGEST_ITEMS = 10;

// Brackets and the like in a title would end a link's text or start syntax of their own.
const inline = (text: string) => text.replace(/([\\[\]*_`<>#])/g, '\\$1').replace(/\s+/g, ' ');

/** The Topic's name, its executive summary and its newest items with their links. */
export function topicDigest(topic: TopicDetail): string {
  const lines = [`# ${inline(topic.name)}`, ''];
  const summary = topic.executiveSummary?.text?.trim();
  if (summary) lines.push(summary, '');
  const points = topic.executiveSummary?.points ?? [];
  if (points.length > 0) lines.push(...points.map((point) => `- ${inline(point)}`), '');
  const news = (topic.news ?? []).slice(0, DIGEST_ITEMS);
  if (news.length > 0) {
    lines.push('## Latest updates', '');
    for (const item of news) {
      const url = item.sources?.[0]?.url;
      const title = inline(item.title);
      // Angle brackets keep an address with spaces or parentheses one link target.
      lines.push(
        url ? `- [${title}](<${url.replace(/[<>]/g, encodeURIComponent)}>)` : `- ${title}`,
      );
    }
    lines.push('');
  }
  return lines.join('\n');
}

/** Puts `text` on the clipboard: the system's through the desktop shell, else the browser's. */
export async function copyText(text: string): Promise<void> {
  if (isDesktopShell()) await invoke('writeClipboardText', { text });
  else await navigator.clipboard.writeText(text);
}
