// A site's small icon from the favicon service, or the "language" glyph when it has none.

import { useState } from 'react';
import { FAVICON_SERVICE_URL } from '../../core/config';
import { Glyph } from './Glyph';

type Props = { domain: string; size?: number; fallbackClassName?: string };

export function SourceFavicon({ domain, size = 16, fallbackClassName = '' }: Props) {
  // Once the image has failed, the glyph stays for the rest of this element's life.
  const [failed, setFailed] = useState(false);
  if (failed) {
    return (
      <Glyph
        name="language"
        className={`shrink-0 leading-none ${fallbackClassName}`}
        style={{ fontSize: size }}
      />
    );
  }
  // The domain goes into the query as it is: the favicon service expects it unescaped, and sz is
  // doubled for sharp icons on high-density screens. A feed can name hundreds of sites: icons
  // out of view load only when they come near it.
  return (
    <img
      src={`${FAVICON_SERVICE_URL}/s2/favicons?domain=${domain}&sz=${size * 2}`}
      alt=""
      loading="lazy"
      decoding="async"
      width={size}
      height={size}
      className="shrink-0 rounded-sm"
      style={{ width: size, height: size }}
      onError={() => setFailed(true)}
    />
  );
}
