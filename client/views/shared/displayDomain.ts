// The site name shown for a link: its host without one leading "www.".

/** The host of an absolute URL without one leading "www."; text that is no URL comes back as is. */
export function displayDomain(url: string): string {
  try {
    return new URL(url).hostname.replace(/^www\./, '');
  } catch {
    return url;
  }
}
