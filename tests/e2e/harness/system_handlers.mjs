// Stand-ins for the "system browser" in a test home: desktop entries registered as the default
// handler of URL schemes, one that records every URL it is given and one that cannot start.
import { mkdir, readFile, writeFile, chmod } from 'node:fs/promises';
import path from 'node:path';

/** Registers a desktop entry `id` that runs `command` as the default handler of `schemes`. */
async function registerHandler(home, id, name, command, schemes) {
  const applications = path.join(home, '.local/share/applications');
  const config = path.join(home, '.config');
  await mkdir(applications, { recursive: true });
  await mkdir(config, { recursive: true });
  await writeFile(
    path.join(applications, `${id}.desktop`),
    [
      '[Desktop Entry]',
      'Type=Application',
      `Name=${name}`,
      `Exec=${command} %u`,
      `MimeType=${schemes.map((s) => `x-scheme-handler/${s};`).join('')}`,
      'NoDisplay=true',
      '',
    ].join('\n'),
  );
  await writeFile(
    path.join(config, 'mimeapps.list'),
    ['[Default Applications]', ...schemes.map((s) => `x-scheme-handler/${s}=${id}.desktop`), ''].join('\n'),
  );
}

// A recording handler whose command appends each URL it is given to a file.
export async function installRecordingHandler(home, schemes = ['http', 'https', 'mailto', 'tel']) {
  await mkdir(home, { recursive: true });
  const log = path.join(home, 'opened-urls.txt');
  const script = path.join(home, 'record-url.sh');
  await writeFile(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  await chmod(script, 0o755);
  await writeFile(log, '');
  await registerHandler(home, 'test-recorder', 'Test Recorder', script, schemes);
  return {
    async urls() {
      return (await readFile(log, 'utf8')).split('\n').filter(Boolean);
    },
  };
}

// A handler that names a program that does not exist. Run the program with the returned
// environment: XDG_DATA_DIRS is an empty folder, so that no handler installed on the machine
// stands in for it, and the GSettings schemas, which GTK needs, are named directly.
export async function installFailingHandler(home, schemes = ['http', 'https']) {
  const systemData = path.join(home, 'no-system-data');
  await mkdir(systemData, { recursive: true });
  await registerHandler(home, 'test-broken-browser', 'Broken Browser', path.join(home, 'no-such-browser'), schemes);
  return { XDG_DATA_DIRS: systemData, GSETTINGS_SCHEMA_DIR: '/usr/share/glib-2.0/schemas' };
}
