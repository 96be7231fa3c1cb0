import { useState } from "react";
import { RemoteImage } from "./RemoteImage";

interface AvatarAsset {
  code: string;
  label?: string;
  iconUrl?: string;
}

export interface CurrencyAvatarProps {
  asset: AvatarAsset;
  large?: boolean;
  /** How many characters of the code the fallback shows. */
  fallbackLength?: number;
}

/** A currency icon through the host, or the first letters of its code when there is none. */
export function CurrencyAvatar({ asset, large = false, fallbackLength = 2 }: CurrencyAvatarProps) {
  const [failedUrl, setFailedUrl] = useState<string | undefined>(undefined);
  const size = large ? " large" : "";
  if (asset.iconUrl && asset.iconUrl !== failedUrl) {
    return (
      <RemoteImage
        className={`currency-avatar${size}`}
        src={asset.iconUrl}
        alt=""
        aria-hidden="true"
        onError={() => setFailedUrl(asset.iconUrl)}
      />
    );
  }
  return (
    <span className={`currency-fallback${size}`} aria-hidden="true">
      {asset.code.slice(0, fallbackLength)}
    </span>
  );
}
