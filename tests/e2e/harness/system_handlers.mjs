// A recording "system browser": a desktop entry registered as the default handler for the
// given URL schemes in a test home, whose command appends each URL it is given to a file.
import { mkdir, readFile, writeFile, chmod } from 'node:fs/promises';
import path from 'node:path';

export async function installRecordingHandler(home, schemes = ['http', 'https', 'mailto', 'tel']) {
  const applications = path.join(home, '.local/share/applications');
  const config = path.join(home, '.config');
  await mkdir(applications, { recursive: true });
  await mkdir(config, { recursive: true });
  const log = path.join(home, 'opened-urls.txt');
  const script = path.join(home, 'record-url.sh');
  await writeFile(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  await chmod(script, 0o755);
  await writeFile(log, '');
  await writeFile(
    path.join(applications, 'test-recorder.desktop'),
    [
      '[Desktop Entry]',
      'Type=Application',
      'Name=Test Recorder',
      `Exec=${script} %u`,
      `MimeType=${schemes.map((s) => `x-scheme-handler/${s};`).join('')}`,
      'NoDisplay=true',
      '',
    ].join('\n'),
  );
  await writeFile(
    path.join(config, 'mimeapps.list'),
    ['[Default Applications]', ...schemes.map((s) => `x-scheme-handler/${s}=test-recorder.desktop`), ''].join('\n'),
  );
  return {
    async urls() {
      return (await readFile(log, 'utf8')).split('\n').filter(Boolean);
    },
  };
}

// A "system browser" that cannot start: the default handler of the given schemes names a program
// that does not exist. Run the program with the returned environment: XDG_DATA_DIRS is an empty
// folder, so that no handler installed on the machine stands in for it, and the GSettings schemas,
// which GTK needs, are named directly.
export async function installFailingHandler(home, schemes = ['http', 'https']) {
  const applications = path.join(home, '.local/share/applications');
  const config = path.join(home, '.config');
  const systemData = path.join(home, 'no-system-data');
  await mkdir(applications, { recursive: true });
  await mkdir(config, { recursive: true });
  await mkdir(systemData, { recursive: true });
  await writeFile(
    path.join(applications, 'test-broken-browser.desktop'),
    [
      '[Desktop Entry]',
      'Type=Application',
      'Name=Broken Browser',
      `Exec=${path.join(home, 'no-such-browser')} %u`,
      `MimeType=${schemes.map((s) => `x-scheme-handler/${s};`).join('')}`,
      'NoDisplay=true',
      '',
    ].join('\n'),
  );
  await writeFile(
    path.join(config, 'mimeapps.list'),
    ['[Default Applications]', ...schemes.map((s) => `x-scheme-handler/${s}=test-broken-browser.desktop`), ''].join('\n'),
  );
  return { XDG_DATA_DIRS: systemData, GSETTINGS_SCHEMA_DIR: '/usr/share/glib-2.0/schemas' };
}
