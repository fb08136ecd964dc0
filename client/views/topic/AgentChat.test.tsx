import { fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ConversationMessage } from '../../core/records';
import { OFFLINE_REASON, reportUnreachable } from '../../core/connectivity';
import { giveElementsHeight } from '../../test/render';
import { AgentChat } from './AgentChat';

beforeEach(() => giveElementsHeight());

function renderChat(props: Partial<Parameters<typeof AgentChat>[0]> = {}) {
  const all = {
    messages: [],
    pending: false,
    thinking: '',
    onSend: vi.fn(() => true),
    onClear: vi.fn(),
    ...props,
  };
  render(<AgentChat {...all} />);
  return { ...all, field: screen.getByRole('textbox', { name: 'Question' }) };
}

describe('AgentChat input', () => {
  it('Enter sends and clears; Shift+Enter breaks the line', async () => {
    const user = userEvent.setup();
    const { onSend, field } = renderChat();
    await user.type(field, 'one{Shift>}{Enter}{/Shift}two');
    expect(field).toHaveValue('one\ntwo');
    expect(onSend).not.toHaveBeenCalled();
    await user.type(field, '{Enter}');
    expect(onSend).toHaveBeenCalledWith('one\ntwo');
    expect(field).toHaveValue('');
  });

  it('Enter on blank input sends nothing and inserts no line break; the button stays disabled', async () => {
    const user = userEvent.setup();
    // Refuses blank text as the store does.
    const { onSend, field } = renderChat({ onSend: vi.fn((text: string) => text.trim() !== '') });
    await user.type(field, '  {Shift>}{Enter}{/Shift} ');
    await user.type(field, '{Enter}');
    expect(field).toHaveValue('  \n ');
    expect(screen.getByRole('button', { name: 'Send' })).toBeDisabled();
    expect(onSend).toHaveBeenCalledTimes(1);
  });

  it('a refused send keeps the text', async () => {
    const user = userEvent.setup();
    const { field } = renderChat({ onSend: vi.fn(() => false) });
    await user.type(field, 'hello{Enter}');
    expect(field).toHaveValue('hello');
  });

  it('while pending the next question can be typed but not sent, and stays in the field', async () => {
    const user = userEvent.setup();
    const { field, onSend } = renderChat({ pending: true });
    await user.type(field, 'and tomorrow?{Enter}');
    expect(field).toBeEnabled();
    expect(field).toHaveValue('and tomorrow?');
    expect(onSend).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Send' })).toBeDisabled();
  });
});

describe('AgentChat bubbles', () => {
  it.each([
    ['', 'Agent is thinking…'],
    ['a'.repeat(200), `Thinking… ${'a'.repeat(200)}`],
    ['b'.repeat(201), `Thinking… ${'b'.repeat(200)}…`],
  ])('the waiting bubble for a thought of %#', (thinking, text) => {
    renderChat({ pending: true, thinking });
    expect(screen.getByText(/thinking…/i).parentElement).toHaveTextContent(text, {
      normalizeWhitespace: false,
    });
  });

  it('renders the agent in Markdown, the user and other roles as plain text', () => {
    const messages = [
      { id: 1, role: 'user', content: '**not bold**  kept' },
      { id: 2, role: 'assistant', content: '**bold**' },
      { id: 3, role: 'system', content: '*plain*' },
    ] as ConversationMessage[];
    const { onClear } = renderChat({ messages });
    const user = screen.getByText('**not bold**  kept', { normalizer: (text) => text });
    expect(user).toHaveClass('whitespace-pre-wrap');
    expect(screen.getByText('bold').tagName).toBe('STRONG');
    expect(screen.getByText('*plain*')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: /Clear history/ }));
    expect(onClear).toHaveBeenCalled();
  });

  it('offers "Clear history" only with messages', () => {
    renderChat();
    expect(screen.queryByRole('button', { name: /Clear history/ })).toBeNull();
  });
});

describe('AgentChat unsent questions and offline', () => {
  const unsent = [
    { id: 3, content: 'Still there?', reason: 'Not sent: the service cannot be reached.' },
  ];

  it('an unsent question says why, and offers "Retry" and "Dismiss"', async () => {
    const user = userEvent.setup();
    const onRetry = vi.fn();
    const onDismiss = vi.fn();
    renderChat({ unsent, onRetry, onDismiss });
    expect(screen.getByText('Still there?')).toBeInTheDocument();
    expect(screen.getByText('Not sent: the service cannot be reached.')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Retry' }));
    expect(onRetry).toHaveBeenCalledWith(3);
    await user.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(onDismiss).toHaveBeenCalledWith(3);
  });

  it('offline, sending and "Retry" are disabled with the reason, and the typed text stays', async () => {
    const user = userEvent.setup();
    reportUnreachable(Date.now());
    const { onSend, field } = renderChat({ unsent, onRetry: vi.fn() });
    await user.type(field, 'Typed{Enter}');
    expect(onSend).not.toHaveBeenCalled();
    expect(field).toHaveValue('Typed');
    for (const name of ['Send', 'Retry']) {
      const button = screen.getByRole('button', { name });
      expect(button).toBeDisabled();
      expect(button).toHaveAttribute('title', OFFLINE_REASON);
    }
  });
});
