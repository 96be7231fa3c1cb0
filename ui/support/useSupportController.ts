// The support controller: the four service forms, their errors and submit state, and the
// hand-offs from the orders and exchange screens.
import { useCallback, useEffect, useRef, useState } from "react";
import { callAction } from "../core/actionClient";
import { failureNotice, fieldKey, statusTextOr } from "../core/messages";
import type { ActionAnswer, FieldErrors } from "../core/messages";
import type { Notice } from "../core/notice";
import { getSiteSession } from "../core/siteSession";
import {
  contactFromOrder,
  emptySupportForm,
  mapSupportFieldErrors,
  reserveFromDirection,
  reserveNoticeText,
  supportActions,
  supportRefusalText,
  supportSuccessTexts,
  validateContactForm,
  validatePayoutForm,
  validateReserveForm,
  validateReviewForm,
} from "./supportForms";
import type { ReserveDirection, SupportFormName, SupportForms, SupportPanel } from "./supportForms";

/** The origin of a service form's notices: each form repeats its own outcome under its button. */
export function supportFormOrigin(name: SupportFormName): string {
  return `support-form:${name}`;
}

export type SupportSubmitState = "idle" | "submitting" | "success" | "error";

interface SupportGateAction {
  label: string;
  tab: "support";
  supportPanel: SupportPanel;
}

export interface SupportControllerDeps {
  supportPanel: SupportPanel;
  setActiveTab: (tab: "support") => void;
  setSupportPanel: (panel: SupportPanel) => void;
  setIsBusy: (busy: boolean) => void;
  showNotice: (notice: Notice) => void;
  clearNotice: () => void;
  applyCaptchaResponse: (answer: unknown) => void;
  requireAuthenticatedForAction: (action: SupportGateAction) => boolean;
}

async function sendSupportForm(name: SupportFormName, values: Record<string, string>): Promise<ActionAnswer> {
  return callAction<ActionAnswer>(await getSiteSession(), supportActions[name], {
    method: "POST",
    body: { ...values, submit: "Send" },
  });
}

export function useSupportController(deps: SupportControllerDeps) {
  const [contactForm, setContactForm] = useState(() => emptySupportForm("contact"));
  const [reviewForm, setReviewForm] = useState(() => emptySupportForm("review"));
  const [reserveForm, setReserveForm] = useState(() => emptySupportForm("reserve"));
  const [payoutForm, setPayoutForm] = useState(() => emptySupportForm("payout"));
  const [reserveSourceDirection, setReserveSourceDirection] = useState<ReserveDirection | null>(null);
  const [supportErrors, setSupportErrors] = useState<FieldErrors>({});
  const [supportSubmitState, setSupportSubmitState] = useState<SupportSubmitState>("idle");

  const depsRef = useRef(deps);
  depsRef.current = deps;
  const formsRef = useRef<SupportForms>({ contact: contactForm, review: reviewForm, reserve: reserveForm, payout: payoutForm });
  formsRef.current = { contact: contactForm, review: reviewForm, reserve: reserveForm, payout: payoutForm };

  // A new panel starts without highlighted fields.
  useEffect(() => {
    setSupportErrors({});
    setSupportSubmitState("idle");
  }, [deps.supportPanel]);

  const clearSupportFieldError = useCallback((form: SupportFormName, field: string) => {
    const key = fieldKey(form, field);
    setSupportErrors((errors) => {
      if (!(key in errors)) return errors;
      const next = { ...errors };
      delete next[key];
      return next;
    });
  }, []);

  const errorsRef = useRef(supportErrors);
  errorsRef.current = supportErrors;
  const getSupportFieldError = useCallback(
    (form: SupportFormName, field: string): string | undefined => errorsRef.current[fieldKey(form, field)],
    [],
  );

  const submitSupportForm = useCallback(
    async <N extends SupportFormName>(name: N, validate: (values: SupportForms[N]) => FieldErrors, afterSuccess?: () => void) => {
      const d = depsRef.current;
      const values = formsRef.current[name];
      const errors = validate(values);
      setSupportErrors(errors);
      if (Object.keys(errors).length > 0) {
        setSupportSubmitState("error");
        d.showNotice({ tone: "error", text: "请先修正高亮字段。", origin: supportFormOrigin(name) });
        return;
      }
      d.setIsBusy(true);
      setSupportSubmitState("submitting");
      d.clearNotice();
      try {
        const answer = await sendSupportForm(name, values);
        depsRef.current.applyCaptchaResponse(answer);
        const fieldErrors = mapSupportFieldErrors(answer, name);
        if (Object.keys(fieldErrors).length > 0) {
          setSupportErrors(fieldErrors);
          setSupportSubmitState("error");
          depsRef.current.showNotice({ tone: "error", text: statusTextOr(answer, "请检查表单字段。"), origin: supportFormOrigin(name) });
          return;
        }
        if (answer.status === "error") {
          setSupportSubmitState("error");
          depsRef.current.showNotice({ tone: "error", text: statusTextOr(answer, supportRefusalText), origin: supportFormOrigin(name) });
          return;
        }
        setSupportSubmitState("success");
        depsRef.current.showNotice({
          tone: "success",
          text: statusTextOr(answer, supportSuccessTexts[name]),
          origin: supportFormOrigin(name),
        });
        afterSuccess?.();
      } catch (error) {
        setSupportSubmitState("error");
        depsRef.current.showNotice({ ...failureNotice(error), origin: supportFormOrigin(name) });
      } finally {
        depsRef.current.setIsBusy(false);
      }
    },
    [],
  );

  const handleSubmitContactMessage = useCallback(
    () => submitSupportForm("contact", validateContactForm, () => setContactForm((form) => ({ ...form, text: "", number: "" }))),
    [submitSupportForm],
  );
  const handleSubmitReviewMessage = useCallback(
    () => submitSupportForm("review", validateReviewForm, () => setReviewForm((form) => ({ ...form, text: "", number: "" }))),
    [submitSupportForm],
  );
  const handleSubmitReserveRequest = useCallback(() => submitSupportForm("reserve", validateReserveForm), [submitSupportForm]);
  const handleSubmitPayoutRequest = useCallback(async () => {
    const allowed = depsRef.current.requireAuthenticatedForAction({
      label: "提交联盟提现",
      tab: "support",
      supportPanel: "payout",
    });
    if (!allowed) return;
    await submitSupportForm("payout", validatePayoutForm);
  }, [submitSupportForm]);

  const prefillContactFromOrder = useCallback((exchangeId: string, email: string) => {
    setContactForm((form) => contactFromOrder(form, exchangeId, email));
    depsRef.current.setSupportPanel("contact");
    depsRef.current.setActiveTab("support");
  }, []);

  const handleReserveCurrentDirection = useCallback((direction: ReserveDirection, amount: string, orderValues: Record<string, unknown>) => {
    setReserveSourceDirection(direction);
    setReserveForm((form) => reserveFromDirection(form, direction, amount, orderValues));
    const d = depsRef.current;
    d.setSupportPanel("reserve");
    d.setActiveTab("support");
    d.showNotice({ tone: "info", text: reserveNoticeText(direction) });
  }, []);

  const resetSupportState = useCallback(() => {
    setSupportErrors({});
    setSupportSubmitState("idle");
    setContactForm(emptySupportForm("contact"));
    setReviewForm(emptySupportForm("review"));
    setReserveForm(emptySupportForm("reserve"));
    setPayoutForm(emptySupportForm("payout"));
    setReserveSourceDirection(null);
  }, []);

  return {
    contactForm,
    reviewForm,
    reserveForm,
    payoutForm,
    reserveSourceDirection,
    supportErrors,
    supportSubmitState,
    isSupportSubmitting: supportSubmitState === "submitting",
    clearSupportFieldError,
    getSupportFieldError,
    handleSubmitContactMessage,
    handleSubmitReviewMessage,
    handleSubmitReserveRequest,
    handleSubmitPayoutRequest,
    prefillContactFromOrder,
    handleReserveCurrentDirection,
    resetSupportState,
    setContactForm,
    setReviewForm,
    setReserveForm,
    setPayoutForm,
    setReserveSourceDirection,
    setSupportSubmitState,
  };
}

export type SupportController = ReturnType<typeof useSupportController>;
