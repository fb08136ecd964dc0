// The download page at "/download": the desktop installers on the release bucket, the mobile
// apps and the system requirements. The visitor's own platform is the recommended one (macOS
// when it cannot be told). The release lists its files beside its manifest; a button whose file
// is not on that list is disabled, and without the list every button stays. Installer links are
// ordinary links; inside the desktop window the shell takes them.

import { useEffect, useState, type ReactNode } from 'react';
import { RELEASES_URL } from '../../core/config';
import { Glyph } from '../shared/Glyph';
import { PageLayout } from '../shared/PageLayout';

/** The address of an installer of the latest release on the release bucket. */
export const installerUrl = (file: string) => `${RELEASES_URL}/quorvane/releases/latest/${file}`;

/** The list of the latest release's file names, written by the release beside its manifest. */
const FILES_LIST = 'quorvane-files.json';

type Platform = 'macos' | 'windows' | 'linux';

function visitorPlatform(): Platform {
  const agent = navigator.userAgent;
  if (/Windows/.test(agent)) return 'windows';
  // Android and ChromeOS name Linux too, and run none of these installers.
  if (/Linux|X11/.test(agent) && !/Android|CrOS/.test(agent)) return 'linux';
  return 'macos';
}

/** The files of the latest release, or none when the release lists none (every button stays). */
function useReleaseFiles(): Set<string> | undefined {
  const [files, setFiles] = useState<Set<string>>();
  useEffect(() => {
    let current = true;
    fetch(installerUrl(FILES_LIST))
      .then(async (response) => {
        const list: unknown = response.ok ? await response.json() : undefined;
        if (current && Array.isArray(list)) setFiles(new Set(list.map(String)));
      })
      .catch(() => undefined);
    return () => {
      current = false;
    };
  }, []);
  return files;
}

interface Installer {
  file: string;
  label: string;
  glyph: string;
}

interface PlatformOffer {
  name: string;
  glyph: string;
  line: string;
  requires: string;
  installers: Installer[];
}

const offers: Record<Platform, PlatformOffer> = {
  macos: {
    name: 'macOS',
    glyph: 'laptop_mac',
    line: 'macOS 11.0 or later',
    requires: 'Requires macOS 11.0 or later.',
    installers: [
      { file: 'Quorvane-latest-macos-aarch64.dmg', label: 'Download for macOS', glyph: 'download' },
    ],
  },
  windows: {
    name: 'Windows',
    glyph: 'grid_view',
    line: 'Windows 10/11 (64-bit)',
    requires: 'Requires Windows 10 or later (64-bit).',
    installers: [
      {
        file: 'Quorvane-latest-windows-setup.exe',
        label: 'Download .exe installer',
        glyph: 'download',
      },
      {
        file: 'Quorvane-latest-windows.msi',
        label: 'Download .msi package',
        glyph: 'deployed_code',
      },
    ],
  },
  linux: {
    name: 'Linux',
    glyph: 'terminal',
    line: 'Ubuntu, Fedora, Debian',
    requires: 'Requires a 64-bit Linux with GTK 4.',
    installers: [
      {
        file: 'Quorvane-latest-linux.deb',
        label: 'Download .deb (Debian/Ubuntu)',
        glyph: 'download',
      },
      {
        file: 'Quorvane-latest-linux.AppImage',
        label: 'Download .AppImage',
        glyph: 'deployed_code',
      },
    ],
  },
};

/** An installer's button: a link to its file, or disabled when the release does not hold it. */
function InstallerButton({
  installer,
  files,
  className,
}: {
  installer: Installer;
  files: Set<string> | undefined;
  className: string;
}) {
  const content = (
    <>
      <Glyph name={installer.glyph} className="text-lg" />
      {installer.label}
    </>
  );
  if (files && !files.has(installer.file)) {
    return (
      <button
        type="button"
        disabled
        className={`${className} flex-col opacity-50 disabled:cursor-not-allowed`}
      >
        <span className="flex items-center gap-2">{content}</span>
        <span className="text-xs font-normal">Not available for this release</span>
      </button>
    );
  }
  return (
    <a href={installerUrl(installer.file)} className={className}>
      {content}
    </a>
  );
}

const card = 'rounded-2xl border border-gray-200 bg-white shadow-sm';
const outlinedButton =
  'flex items-center justify-center gap-2 rounded-lg border border-gray-300 px-4 py-2 text-sm font-medium text-gray-800 transition-colors hover:border-google-blue hover:text-google-blue';
const plainButton =
  'flex items-center justify-center gap-2 rounded-lg px-4 py-2 text-sm font-medium text-gray-600 transition-colors hover:bg-gray-100 hover:text-gray-900';
const textLink = 'text-sm font-medium text-google-blue transition-colors hover:underline';

export function DownloadPage() {
  const [recommended] = useState(visitorPlatform);
  const files = useReleaseFiles();
  return (
    <PageLayout
      maxWidth={1152}
      headerProps={{ showBreadcrumbs: false, showShare: false, border: 'none' }}
    >
      <div className="mb-12 text-center">
        <h1 className="mb-3 text-4xl font-bold tracking-tight text-text-main">
          Get Quorvane for all your devices
        </h1>
        <p className="mx-auto max-w-2xl text-lg text-text-muted">
          Install the native client for enhanced performance, offline capabilities, and system-level
          notifications.
        </p>
      </div>
      <div className="grid grid-cols-1 gap-8 lg:grid-cols-3">
        <div className="flex flex-col gap-8 lg:col-span-2">
          <RecommendedCard offer={offers[recommended]} files={files} />
          <section>
            <h2 className="mb-4 text-xl font-semibold text-text-main">Other Platforms</h2>
            <div className="grid grid-cols-1 gap-6 md:grid-cols-2">
              {(Object.keys(offers) as Platform[])
                .filter((platform) => platform !== recommended)
                .map((platform) => {
                  const offer = offers[platform];
                  return (
                    <PlatformCard
                      key={platform}
                      glyph={offer.glyph}
                      name={offer.name}
                      line={offer.line}
                    >
                      {offer.installers.map((installer, index) => (
                        <InstallerButton
                          key={installer.file}
                          installer={installer}
                          files={files}
                          className={index === 0 ? outlinedButton : plainButton}
                        />
                      ))}
                    </PlatformCard>
                  );
                })}
            </div>
          </section>
        </div>
        <aside className="flex flex-col gap-6">
          <MobileCard />
          <Requirements />
        </aside>
      </div>
    </PageLayout>
  );
}

function RecommendedCard({
  offer,
  files,
}: {
  offer: PlatformOffer;
  files: Set<string> | undefined;
}) {
  const [primary, ...others] = offer.installers;
  return (
    <section className={`${card} overflow-hidden`}>
      <div className="flex gap-8 p-8">
        <div className="min-w-0 flex-1">
          <span className="mb-4 inline-block rounded-full bg-blue-50 px-3 py-1 text-xs font-semibold tracking-wide text-google-blue uppercase">
            Recommended for you
          </span>
          <h2 className="mb-1 flex items-center gap-2 text-2xl font-bold text-text-main">
            <Glyph name={offer.glyph} className="text-3xl" />
            Quorvane for {offer.name}
          </h2>
          <p className="mb-6 text-sm text-text-muted">Latest Release (Stable) • 64-bit</p>
          <div className="mb-4 flex flex-wrap items-center gap-4">
            <InstallerButton
              installer={primary}
              files={files}
              className="flex items-center gap-2 rounded-lg bg-google-blue px-6 py-3 font-medium text-white shadow-sm transition-colors hover:bg-google-blue-hover"
            />
            {others.map((installer) => (
              <InstallerButton
                key={installer.file}
                installer={installer}
                files={files}
                className={plainButton}
              />
            ))}
            <button type="button" className={textLink}>
              View release notes
            </button>
          </div>
          <p className="text-xs text-text-muted">
            {offer.requires} By downloading, you agree to our{' '}
            <button type="button" className="underline">
              Terms of Service
            </button>
            .
          </p>
        </div>
        <div
          data-testid="whats-new"
          className="hidden w-56 shrink-0 rounded-xl bg-blue-50 p-5 sm:block"
        >
          <h3 className="mb-3 text-sm font-semibold text-gray-900">What's new</h3>
          <ul className="list-disc space-y-2 pl-4 text-sm text-gray-700">
            <li>Improved sentiment analysis engine</li>
            <li>Lower memory usage</li>
            <li>Dark mode support</li>
          </ul>
        </div>
      </div>
      <div className="flex flex-wrap items-center gap-6 border-t border-gray-200 bg-gray-50 px-8 py-3 text-sm text-gray-600">
        <span className="flex items-center gap-1.5">
          <Glyph name="check_circle" className="text-lg text-green-600" />
          Verified Secure
        </span>
        <span className="flex items-center gap-1.5">
          <Glyph name="update" className="text-lg text-gray-500" />
          Auto-updates enabled
        </span>
      </div>
    </section>
  );
}

type PlatformProps = { glyph: string; name: string; line: string; children: ReactNode };

function PlatformCard({ glyph, name, line, children }: PlatformProps) {
  return (
    <div data-testid="platform-card" className={`${card} flex flex-col p-6`}>
      <h3 className="mb-1 flex items-center gap-2 text-lg font-semibold text-text-main">
        <Glyph name={glyph} className="text-2xl text-gray-600" />
        {name}
      </h3>
      <p className="mb-5 text-sm text-text-muted">{line}</p>
      <div className="mt-auto flex flex-col gap-2">{children}</div>
    </div>
  );
}

function MobileCard() {
  return (
    <section className={`${card} p-6`}>
      <h3 className="mb-2 text-lg font-semibold text-text-main">Mobile App</h3>
      <p className="mb-4 text-sm text-text-muted">
        Scan the QR code to download the companion app for iOS or Android.
      </p>
      <div className="mb-4 flex aspect-square w-full max-w-40 items-center justify-center self-center rounded-xl bg-gray-100 mx-auto">
        <Glyph name="qr_code_2" className="text-6xl text-gray-400" />
      </div>
      <div className="grid grid-cols-2 gap-2">
        <button type="button" className={outlinedButton}>
          <Glyph name="ios" className="text-lg" />
          App Store
        </button>
        <button type="button" className={outlinedButton}>
          <Glyph name="android" className="text-lg" />
          Google Play
        </button>
      </div>
    </section>
  );
}

function Requirements() {
  return (
    <section className="rounded-2xl bg-gray-50 p-6">
      <h3 className="mb-3 text-sm font-semibold text-text-main">Technical Requirements</h3>
      <ul className="mb-4 list-disc space-y-2 pl-4 text-sm text-gray-600">
        <li>Minimum 4GB RAM required (8GB recommended for AI features)</li>
        <li>500MB free disk space</li>
        <li>Active internet connection for sync</li>
      </ul>
      <hr className="mb-4 border-gray-200" />
      <button type="button" className={`${textLink} flex items-center gap-1`}>
        Read full documentation
        <Glyph name="arrow_forward" className="text-base" />
      </button>
    </section>
  );
}
