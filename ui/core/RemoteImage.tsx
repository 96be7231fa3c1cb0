import { useEffect, useState } from "react";
import type { ImgHTMLAttributes, SyntheticEvent } from "react";
import { forgetRemoteImage, loadRemoteImage } from "./remoteImageCache";
import { shouldProxyImage } from "./siteUrl";

export type RemoteImageProps = Omit<ImgHTMLAttributes<HTMLImageElement>, "src"> & { src?: string };

// The image element for every service image: loaded through the host, falling back to the
// plain URL when the host cannot deliver it.
export function RemoteImage({ src, onError, ...rest }: RemoteImageProps) {
  const given = src ?? "";
  const [shown, setShown] = useState<string | undefined>(() => (shouldProxyImage(given) ? undefined : given || undefined));

  useEffect(() => {
    if (!shouldProxyImage(given)) {
      setShown(given || undefined);
      return;
    }
    let current = true;
    loadRemoteImage(given).then(
      (dataUrl) => {
        if (current) setShown(dataUrl);
      },
      () => {
        forgetRemoteImage(given);
        if (current) setShown(given);
      },
    );
    return () => {
      current = false;
    };
  }, [given]);

  if (!shown) return null;

  const handleError = (event: SyntheticEvent<HTMLImageElement, Event>) => {
    if (shown !== given && given) {
      setShown(given);
      return;
    }
    onError?.(event);
  };

  return <img {...rest} src={shown} onError={handleError} />;
}
