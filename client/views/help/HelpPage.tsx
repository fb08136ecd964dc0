// The help page at "/help": fixed texts and the support address. It has no header; on a narrow
// window the layout puts the menu button where the header's would be.

import type { ReactNode } from 'react';
import { SUPPORT_EMAIL } from '../../core/config';
import { PageLayout } from '../shared/PageLayout';

const navigationTips = [
  'Use the sidebar to navigate between different sectors and stocks.',
  'Breadcrumbs in the header show your current location.',
  'Use the sidebar toggle to expand or collapse the menu.',
];

export function HelpPage() {
  return (
    <PageLayout hideHeader>
      <div className="max-w-4xl">
        <h1 className="mb-6 text-3xl font-bold text-text-main">Help Center</h1>
        <div className="flex flex-col gap-8 rounded-xl border border-gray-200 bg-white p-8 shadow-sm">
          <Section title="Getting Started">
            <p>
              Welcome to the Quorvane. This platform aggregates news and stock data to help you stay
              informed without the noise.
            </p>
          </Section>
          <Section title="Navigation">
            <ul className="list-disc space-y-1 pl-5">
              {navigationTips.map((tip) => (
                <li key={tip}>{tip}</li>
              ))}
            </ul>
          </Section>
          <Section title="Support">
            <p>
              Need more help? Contact our support team at{' '}
              <a href={`mailto:${SUPPORT_EMAIL}`} className="text-blue-600 hover:underline">
                {SUPPORT_EMAIL}
              </a>
              .
            </p>
          </Section>
        </div>
      </div>
    </PageLayout>
  );
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section>
      <h2 className="mb-3 text-lg font-semibold text-text-main">{title}</h2>
      <div className="text-gray-600">{children}</div>
    </section>
  );
}
