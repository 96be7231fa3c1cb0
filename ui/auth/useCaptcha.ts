// The captcha every sign-in form shares: its images, its status line and its reload.
import { useCallback, useRef, useState } from "react";
import type { Dispatch, RefObject, SetStateAction } from "react";
import { BackendUnavailableError } from "../core/bridge";
import type { CaptchaImages, CaptchaSide } from "../core/captcha";
import { failureNotice } from "../core/messages";
import type { Notice } from "../core/notice";
import { requestCaptchaReload } from "./authRequests";
import { allImagesLoaded, captchaFromAnswer, captchaStatusText, hasCaptchaFields } from "./captchaStatus";
import type { CaptchaStatus } from "./captchaStatus";
import { useMountedRef, useStateRef } from "./useStateRef";

export interface CaptchaOptions {
  showNotice: (notice: Notice) => void;
  /** Runs before each reload (the register form makes sure of its referral visit there). */
  beforeReload: () => Promise<void>;
}

export interface Captcha {
  captchaImages: CaptchaImages;
  captchaImagesRef: RefObject<CaptchaImages>;
  captchaState: string;
  isCaptchaLoading: boolean;
  isCaptchaLoadingRef: RefObject<boolean>;
  /** The form and state the last automatic refresh was for, so each asks only once. */
  captchaAutoRefreshKeyRef: RefObject<string>;
  setCaptchaImages: Dispatch<SetStateAction<CaptchaImages>>;
  setCaptchaStatus: (status: CaptchaStatus) => void;
  applyCaptchaResponse: (answer: unknown) => void;
  handleRefreshCaptcha: () => Promise<void>;
  handleCaptchaImageLoad: (side: CaptchaSide) => void;
  handleCaptchaImageError: () => void;
  /** Drops the shown captcha and leaves the status at `status`. */
  dropCaptcha: (status: CaptchaStatus) => void;
}

export function useCaptcha(options: CaptchaOptions): Captcha {
  const optionsRef = useRef(options);
  optionsRef.current = options;
  const mountedRef = useMountedRef();
  const [captchaImages, setCaptchaImages, captchaImagesRef] = useStateRef<CaptchaImages>({});
  const [status, setCaptchaStatus] = useState<CaptchaStatus>({ kind: "idle" });
  const [isCaptchaLoading, setIsCaptchaLoading, isCaptchaLoadingRef] = useStateRef(false);
  const captchaAutoRefreshKeyRef = useRef("");
  const loadedRef = useRef({ left: false, right: false });
  const refreshSeqRef = useRef(0);

  const applyCaptchaResponse = useCallback(
    (answer: unknown) => {
      const captcha = captchaFromAnswer(answer);
      if (captcha === null) return;
      loadedRef.current = { left: false, right: false };
      setCaptchaImages(captcha.images);
      setCaptchaStatus(captcha.status);
    },
    [setCaptchaImages],
  );

  const dropCaptcha = useCallback(
    (next: CaptchaStatus) => {
      setCaptchaImages({});
      setCaptchaStatus(next);
    },
    [setCaptchaImages],
  );

  const handleRefreshCaptcha = useCallback(async () => {
    const sequence = ++refreshSeqRef.current;
    const isNewest = () => sequence === refreshSeqRef.current && mountedRef.current;
    const hadImage = Boolean(captchaImagesRef.current.left || captchaImagesRef.current.right);
    setIsCaptchaLoading(true);
    setCaptchaStatus({ kind: "refreshing" });
    try {
      await optionsRef.current.beforeReload();
      const answer = await requestCaptchaReload();
      if (!isNewest()) return;
      applyCaptchaResponse(answer);
      if (!hasCaptchaFields(answer)) setCaptchaStatus({ kind: "requested" });
    } catch (error) {
      if (!isNewest()) return;
      if (error instanceof BackendUnavailableError) setCaptchaStatus({ kind: "idle" });
      else {
        if (!hadImage) setCaptchaStatus({ kind: "failed" });
        // With the old images still shown the status line is hidden, so the notice says it.
        const notice = failureNotice(error);
        optionsRef.current.showNotice({ ...notice, text: `验证码刷新失败：${notice.text}` });
      }
    } finally {
      if (isNewest()) setIsCaptchaLoading(false);
    }
  }, [applyCaptchaResponse, setIsCaptchaLoading, captchaImagesRef, mountedRef]);

  const handleCaptchaImageLoad = useCallback(
    (side: CaptchaSide) => {
      loadedRef.current = { ...loadedRef.current, [side]: true };
      if (allImagesLoaded(captchaImagesRef.current, loadedRef.current)) setCaptchaStatus({ kind: "shown" });
    },
    [captchaImagesRef],
  );

  const handleCaptchaImageError = useCallback(() => setCaptchaStatus({ kind: "imageFailed" }), []);

  return {
    captchaImages,
    captchaImagesRef,
    captchaState: captchaStatusText(status),
    isCaptchaLoading,
    isCaptchaLoadingRef,
    captchaAutoRefreshKeyRef,
    setCaptchaImages,
    setCaptchaStatus,
    applyCaptchaResponse,
    handleRefreshCaptcha,
    handleCaptchaImageLoad,
    handleCaptchaImageError,
    dropCaptcha,
  };
}
