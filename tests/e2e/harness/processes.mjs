// Child processes for end-to-end tests: started on loopback or a private X display, and
// always stopped when the test ends.
import { spawn } from 'node:child_process';
import { readdir, readlink } from 'node:fs/promises';
import net from 'node:net';

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Processes whose executable is `file`.
export async function processesRunning(file) {
  const pids = [];
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if ((await readlink(`/proc/${entry}/exe`)) === file) pids.push(Number(entry));
    } catch {}
  }
  return pids;
}

export function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Polls `probe` until it returns a truthy value or `timeoutMs` passes. `output`, when given,
// returns what the processes under test wrote; a timeout reports it, the only clue to why.
export async function waitFor(
  probe,
  { timeoutMs = 15000, intervalMs = 100, what = 'condition', output } = {},
) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  while (Date.now() < deadline) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (error) {
      lastError = error;
    }
    await sleep(intervalMs);
  }
  const written = output ? `\n--- output so far ---\n${tail(output())}` : '';
  throw new Error(`timed out waiting for ${what}${lastError ? `: ${lastError.message}` : ''}${written}`);
}

// The end of a long output, where the reason for a failure usually is.
function tail(text, limit = 8000) {
  return text.length > limit ? `…${text.slice(-limit)}` : text;
}

// Starts a process whose output is kept for error messages; `stop()` ends it and its group.
export function startProcess(command, args, { env = process.env, name = command } = {}) {
  const child = spawn(command, args, { env, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (chunk) => (output += chunk));
  child.stderr.on('data', (chunk) => (output += chunk));
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  return {
    child,
    name,
    exited,
    output: () => output,
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      try {
        process.kill(-child.pid, 'SIGTERM');
      } catch {
        return;
      }
      const timer = setTimeout(() => {
        try {
          process.kill(-child.pid, 'SIGKILL');
        } catch {}
      }, 3000);
      await exited;
      clearTimeout(timer);
    },
  };
}

// An X server of our own; the display number comes back on a pipe once it is ready. Left to
// itself, an X server resets when its last client leaves and refuses whoever connects
// meanwhile, which a program restarting (or started just after another ended) would hit.
export async function startXvfb({ width = 1280, height = 800 } = {}) {
  const args = ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp', '-noreset'];
  const child = spawn('Xvfb', args, {
    detached: true,
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    child.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    child.once('exit', (code) => reject(new Error(`Xvfb exited with ${code}`)));
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  return {
    display,
    async stop() {
      if (child.exitCode !== null) return;
      child.kill('SIGTERM');
      await exited;
    },
  };
}
