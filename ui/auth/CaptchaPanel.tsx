import { LoaderCircle, RefreshCw } from "lucide-react";
import { useId, useState } from "react";
import type { CaptchaImages, CaptchaSide } from "../core/captcha";
import { RemoteImage } from "../core/RemoteImage";
import { halfWidth } from "../core/typedNumber";

export interface CaptchaPanelProps {
  value: string;
  images: CaptchaImages;
  stateText: string;
  error?: string;
  isLoading: boolean;
  onChange: (value: string) => void;
  onRefresh: () => void;
  onImageLoad: (side: CaptchaSide) => void;
  onImageError: () => void;
}

export function CaptchaPanel({
  value,
  images,
  stateText,
  error,
  isLoading,
  onChange,
  onRefresh,
  onImageLoad,
  onImageError,
}: CaptchaPanelProps) {
  // Images that cannot load are not drawn as broken pictures: the state text takes the
  // equation's place until another captcha comes.
  const imagesKey = `${images.left ?? ""} ${images.right ?? ""}`;
  const [failedImages, setFailedImages] = useState<string | null>(null);
  const hasImage = Boolean(images.left || images.right) && failedImages !== imagesKey;
  const imageError = () => {
    setFailedImages(imagesKey);
    onImageError();
  };
  const errorId = useId();
  return (
    <section className="captcha-panel" aria-label="验证码">
      <span>验证码</span>
      <div className="captcha-equation">
        {hasImage && images.left && (
          <RemoteImage src={images.left} alt="验证码左侧数字" onLoad={() => onImageLoad("left")} onError={imageError} />
        )}
        {hasImage && <b>{images.symbol || "?"}</b>}
        {hasImage && images.right && (
          <RemoteImage src={images.right} alt="验证码右侧数字" onLoad={() => onImageLoad("right")} onError={imageError} />
        )}
        <b>{hasImage ? "=" : stateText}</b>
        <input
          inputMode="numeric"
          maxLength={4}
          aria-label="验证码答案"
          placeholder="答案"
          value={value}
          className={error ? "input-error" : undefined}
          aria-invalid={error ? true : undefined}
          aria-describedby={error ? errorId : undefined}
          onChange={(event) => onChange(halfWidth(event.target.value))}
        />
        {error && (
          <span className="field-error" id={errorId}>
            {error}
          </span>
        )}
      </div>
      <button type="button" className="ghost-button" disabled={isLoading} onClick={onRefresh}>
        {isLoading ? <LoaderCircle size={16} className="spin" /> : <RefreshCw size={16} />}
        刷新
      </button>
    </section>
  );
}
