// The exchange controller: direction catalog and sheet, amount and live calculation, the order
// form and order creation, and the recent trades feed.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { Dispatch, SetStateAction } from "react";
import { isHostAvailable } from "../core/bridge";
import type { CaptchaImages } from "../core/captcha";
import { createDebouncedLatest, createLatestGate } from "../core/latestCall";
import { errorMessage, mapOrderFieldErrors, statusTextOr } from "../core/messages";
import type { ActionAnswer, FieldErrors } from "../core/messages";
import type { Notice } from "../core/notice";
import { tryNormalizeSiteUrl } from "../core/siteUrl";
import { carriedAmountText, estimateReceiveAmount, sanitizeAmountInput, validateAmount } from "./amount";
import { builtinDirections, defaultDirection } from "./catalog";
import type { ExchangeDirection } from "./catalog";
import {
  allDirections,
  calculationFromAnswer,
  catalogCalculation,
  effectiveGetFilter,
  filterDirections,
  getFilters,
  giveFilters,
  mergeLoaded,
  parseDirectionList,
  receiveFromAnswer,
} from "./directions";
import type { ExchangeCalculation } from "./directions";
import { reserveTextOf, withCalculatedReserve, withLoadedRows } from "./reserves";
import type { ServiceReserves } from "./reserves";
import { fetchExchangePage, requestCalculation, requestCreateBid, requestDirections, requestRecentTrades } from "./exchangeRequests";
import { answerCarriesOrder } from "./orderAnswer";
import type { OrderIdentity } from "./orderAnswer";
import {
  createBidOrigin,
  createFailure,
  foundOrderAnswersLock,
  highestOrderId,
  isCreateLocked,
  loadCreateLock,
  saveCreateAttempt,
  saveCreateLock,
  unknownOutcomeNotice,
} from "./createOutcome";
import type { CreateLock, FoundOrder } from "./createOutcome";
import { loadRecentOrders } from "./recentOrders";
import { buildBidBody, emptyOrderForm, orderFormEmail, parseOrderForm, validateOrderValues, valuesForForm } from "./orderForm";
import type { DynamicOrderForm, OrderValues } from "./orderForm";
import { recentTradeSamples } from "./recentTradeSamples";
import { parseRecentExchanges, recentTradesHtml } from "./recentTrades";
import type { RecentExchange, RecentExchangeState } from "./recentTrades";
import { askStatusNotificationPermission } from "./statusNotifier";

export type OrderFormState = "idle" | "loading" | "ready" | "empty";

export interface ExchangeControllerOptions {
  activeTab: string;
  isAuthenticated: boolean;
  isBusy: boolean;
  setIsBusy: (busy: boolean) => void;
  showNotice: (notice: Notice) => void;
  clearNotice: () => void;
  setCaptchaImages: Dispatch<SetStateAction<CaptchaImages>>;
  setCaptchaState: (state: string) => void;
  applyCaptchaResponse: (answer: unknown) => void;
  /** The account's identity verification is approved; gates directions that require it. */
  kycApproved: boolean;
  onKycRequired: () => void;
  /** Hands a create_bid answer to order tracking with the identity the order form gave. */
  onOrderCreated: (answer: ActionAnswer, request: OrderIdentity) => void;
  /** Takes the user to the lookup, with the order form's e-mail, to check an order of unknown fate. */
  onCheckUnknownOrder: (email: string) => void;
}

const calculationDelayMs = 500;
const noFieldsNotice = "未能从兑换页解析出下单表单字段，可能需要先完成实名认证或更换方向。";

function captchaFromAnswer(answer: Record<string, unknown>): CaptchaImages | null {
  if (![answer.ncapt1, answer.ncapt2, answer.nsymb].some((value) => value != null && value !== "")) return null;
  return {
    left: tryNormalizeSiteUrl(answer.ncapt1),
    right: tryNormalizeSiteUrl(answer.ncapt2),
    ...(typeof answer.nsymb === "string" ? { symbol: answer.nsymb } : {}),
  };
}

export function useExchangeController(options: ExchangeControllerOptions) {
  const optionsRef = useRef(options);
  optionsRef.current = options;
  const { isAuthenticated, activeTab } = options;

  // A lock kept from before a reload opens on its own direction, where the user left it.
  const [restoredLock] = useState(loadCreateLock);
  const [selectedDirection, setSelectedDirection] = useState<ExchangeDirection>(
    () => builtinDirections.find((direction) => direction.id === restoredLock?.directionId) ?? defaultDirection,
  );
  const [loadedDirections, setLoadedDirections] = useState<ExchangeDirection[]>([]);
  const [amount, setAmount] = useState("1000");
  const [amountError, setAmountError] = useState(() => validateAmount(selectedDirection, "1000"));
  // Set when the send currency changed under a typed amount; cleared by typing the amount again.
  const [amountCarried, setAmountCarried] = useState("");
  const [receiveAmount, setReceiveAmount] = useState(() => estimateReceiveAmount(selectedDirection, "1000"));
  const [calculation, setCalculation] = useState<ExchangeCalculation>(() => catalogCalculation(selectedDirection));
  const [isDirectionPickerOpen, setIsDirectionPickerOpen] = useState(false);
  const [isDirectionChanging, setIsDirectionChanging] = useState(false);
  const [directionSearch, setDirectionSearch] = useState("");
  const [directionGiveFilter, setDirectionGiveFilter] = useState(selectedDirection.give.id);
  const [directionGetFilter, setDirectionGetFilter] = useState(selectedDirection.get.id);
  // Why the last load of a give asset's directions failed; the sheet says it instead of "no match".
  const [directionLoadError, setDirectionLoadError] = useState("");

  const [dynamicOrderForm, setDynamicOrderForm] = useState<DynamicOrderForm>(() => emptyOrderForm(selectedDirection));
  const [orderValues, setOrderValues] = useState<OrderValues>({});
  const [orderErrors, setOrderErrors] = useState<FieldErrors>({});
  const [orderFormState, setOrderFormState] = useState<OrderFormState>("idle");
  const [orderFormNotice, setOrderFormNotice] = useState("");
  const [isCreatingBid, setIsCreatingBid] = useState(false);
  const submittingRef = useRef(false);
  const [createLock, setCreateLock] = useState<CreateLock | null>(restoredLock);
  // A found order that may be older than the locked attempt: the user is asked about it.
  const [lockQuestion, setLockQuestion] = useState<FoundOrder | null>(null);
  const createLockRef = useRef(createLock);
  createLockRef.current = createLock;
  // A lost attempt read at start becomes a lock of its own record, released like any other.
  useEffect(() => {
    if (restoredLock) saveCreateLock(restoredLock);
  }, [restoredLock]);

  const [recentExchanges, setRecentExchanges] = useState<readonly RecentExchange[]>(recentTradeSamples);
  const [recentExchangeState, setRecentExchangeState] = useState<RecentExchangeState>("preview");
  const [recentExchangeMessage, setRecentExchangeMessage] = useState("正在显示最近成交样本。");

  // Values the async handlers read before React re-renders.
  const amountCarriedRef = useRef(amountCarried);
  amountCarriedRef.current = amountCarried;
  const live = useRef({ selectedDirection, amount, dynamicOrderForm, orderValues });
  live.current = { selectedDirection, amount, dynamicOrderForm, orderValues };

  const [serviceReserves, setServiceReserves] = useState<ServiceReserves>({});
  const reservesRef = useRef(serviceReserves);
  reservesRef.current = serviceReserves;
  const reserveOf = useCallback((direction: ExchangeDirection) => reserveTextOf(direction, serviceReserves), [serviceReserves]);
  // The rate grid of a direction before its own answer: the catalog's texts and the newest reserve.
  const localCalculation = useCallback(
    (direction: ExchangeDirection): ExchangeCalculation => ({
      ...catalogCalculation(direction),
      reserveText: reserveTextOf(direction, reservesRef.current),
    }),
    [],
  );

  const directions = useMemo(() => allDirections(loadedDirections), [loadedDirections]);
  const directionGiveFilters = useMemo(() => giveFilters(directions), [directions]);
  const directionGetFilters = useMemo(() => getFilters(directions, directionGiveFilter), [directions, directionGiveFilter]);
  const getFilter = effectiveGetFilter(directionGetFilter, directionGetFilters);
  const filteredDirections = useMemo(
    () => filterDirections(directions, directionGiveFilter, getFilter, directionSearch),
    [directions, directionGiveFilter, getFilter, directionSearch],
  );
  useEffect(() => {
    if (getFilter !== directionGetFilter) setDirectionGetFilter(getFilter);
  }, [getFilter, directionGetFilter]);

  // Live calculation: local values at once, the service's figures after a pause in typing.
  const calculator = useMemo(
    () =>
      createDebouncedLatest<{ id: string; amount: string }, ActionAnswer>({
        delayMs: calculationDelayMs,
        run: ({ id, amount: sum }) => requestCalculation(id, sum),
        onResult: (answer, { id }) => {
          setServiceReserves((reserves) => withCalculatedReserve(reserves, id, answer.reserve_html));
          const received = receiveFromAnswer(answer);
          if (received !== undefined) setReceiveAmount(received);
          setCalculation((previous) => calculationFromAnswer(previous, answer));
          const captcha = captchaFromAnswer(answer);
          if (captcha) {
            optionsRef.current.setCaptchaImages(captcha);
            optionsRef.current.setCaptchaState("已刷新");
          }
        },
      }),
    [],
  );
  useEffect(() => () => calculator.cancel(), [calculator]);

  useEffect(() => {
    setReceiveAmount(estimateReceiveAmount(selectedDirection, amount));
    setCalculation(localCalculation(selectedDirection));
    if (
      validateAmount(selectedDirection, amount) !== "" ||
      !isAuthenticated ||
      !isHostAvailable() ||
      selectedDirection.id === "" ||
      amount.trim() === ""
    ) {
      calculator.cancel();
      return;
    }
    calculator.schedule({ id: selectedDirection.id, amount });
  }, [amount, selectedDirection, isAuthenticated, calculator, localCalculation]);

  const handleAmountChange = useCallback((text: string) => {
    const next = sanitizeAmountInput(text);
    const direction = live.current.selectedDirection;
    setAmountCarried("");
    setAmount(next);
    setAmountError(validateAmount(direction, next));
    setReceiveAmount(estimateReceiveAmount(direction, next));
  }, []);

  const selectDirection = useCallback(
    (direction: ExchangeDirection) => {
      const current = live.current.amount;
      const before = live.current.selectedDirection.give.code;
      if (before !== direction.give.code && current.trim() !== "") {
        setAmountCarried(carriedAmountText(current.trim(), before, direction.give.code));
      }
      setSelectedDirection(direction);
      setAmountError(validateAmount(direction, current));
      setReceiveAmount(estimateReceiveAmount(direction, current));
      setCalculation(localCalculation(direction));
      setIsDirectionPickerOpen(false);
      setDirectionSearch("");
      setDirectionGiveFilter(direction.give.id);
      setDirectionGetFilter(direction.get.id);
      optionsRef.current.clearNotice();
    },
    [localCalculation],
  );

  const giveFiltersRef = useRef(directionGiveFilters);
  giveFiltersRef.current = directionGiveFilters;

  const selectGiveAsset = useCallback(async (assetId: string) => {
    setDirectionGiveFilter(assetId);
    setDirectionGetFilter("all");
    setDirectionLoadError("");
    if (!optionsRef.current.isAuthenticated) return;
    setIsDirectionChanging(true);
    const fail = (text: string) => {
      setDirectionLoadError(text);
      optionsRef.current.showNotice({ tone: "error", text });
    };
    try {
      const answer = await requestDirections(assetId);
      const fragment = typeof answer.html === "string" && answer.html !== "" ? answer.html : answer.response;
      const text = typeof fragment === "string" ? fragment : "";
      if (answer.status === "error" || text.trim() === "") {
        fail(statusTextOr(answer, "无法加载该发送资产的兑换方向。"));
        return;
      }
      const give = giveFiltersRef.current.find((asset) => asset.id === assetId) ?? live.current.selectedDirection.give;
      const rows = parseDirectionList(text, give);
      setLoadedDirections((loaded) => mergeLoaded(loaded, rows));
      setServiceReserves((reserves) => withLoadedRows(reserves, rows));
    } catch {
      fail("加载兑换方向失败，请稍后再试。");
    } finally {
      setIsDirectionChanging(false);
    }
  }, []);

  const selectGetAsset = useCallback((assetId: string) => setDirectionGetFilter(assetId), []);

  const closeDirectionPicker = useCallback(() => {
    const direction = live.current.selectedDirection;
    setIsDirectionPickerOpen(false);
    setDirectionSearch("");
    setDirectionGiveFilter(direction.give.id);
    setDirectionGetFilter(direction.get.id);
    setDirectionLoadError("");
  }, []);

  // The order form: one page fetch per change of direction or sign-in.
  const formGate = useMemo(() => createLatestGate(), []);
  useEffect(() => {
    const isLatest = formGate.begin();
    const direction = selectedDirection;
    setDynamicOrderForm(emptyOrderForm(direction));
    setOrderValues({});
    setOrderErrors({});
    setOrderFormNotice("");
    if (!isAuthenticated || !isHostAvailable()) {
      setOrderFormState("idle");
      return;
    }
    if (direction.url === "") {
      setOrderFormState("empty");
      setOrderFormNotice("该兑换方向缺少页面地址，无法加载下单表单。");
      return;
    }
    setOrderFormState("loading");
    fetchExchangePage(direction.url).then(
      (page) => {
        if (!isLatest()) return;
        const form = parseOrderForm(page, direction);
        setDynamicOrderForm(form);
        setOrderValues((held) => valuesForForm(form, held));
        if (form.fields.length > 0) {
          setOrderFormState("ready");
          setOrderFormNotice("");
        } else {
          setOrderFormState("empty");
          setOrderFormNotice(form.notices[0] ?? noFieldsNotice);
          console.warn("exchange page: no order fields", direction.id, direction.url);
        }
        if (form.captcha) {
          const { left, right, symbol } = form.captcha;
          optionsRef.current.setCaptchaImages({ left, right, symbol });
          optionsRef.current.setCaptchaState("已加载");
        }
      },
      (error: unknown) => {
        if (!isLatest()) return;
        setOrderFormState("empty");
        setOrderFormNotice(errorMessage(error));
      },
    );
  }, [selectedDirection, isAuthenticated, formGate]);

  const updateOrderValue = useCallback((name: string, value: string | boolean) => {
    setOrderValues((values) => ({ ...values, [name]: value }));
    setOrderErrors((errors) => {
      if (!Object.hasOwn(errors, name)) return errors;
      const next = { ...errors };
      delete next[name];
      return next;
    });
  }, []);

  const handleCreateBid = useCallback(async () => {
    askStatusNotificationPermission();
    const opts = optionsRef.current;
    const show = (notice: Notice) => optionsRef.current.showNotice({ ...notice, origin: createBidOrigin });
    if (submittingRef.current || opts.isBusy) {
      show({ tone: "info", text: "订单正在提交，请稍等。" });
      return;
    }
    const { selectedDirection: direction, amount: sum, dynamicOrderForm: form, orderValues: values } = live.current;
    const lock = createLockRef.current;
    if (lock && isCreateLocked(lock, form.directionId)) {
      show(unknownOutcomeNotice(lock.reason));
      return;
    }
    const carried = amountCarriedRef.current;
    if (carried !== "") {
      show({ tone: "error", text: carried });
      return;
    }
    const amountMessage = validateAmount(direction, sum);
    setAmountError(amountMessage);
    if (amountMessage) {
      show({ tone: "error", text: amountMessage });
      return;
    }
    const errors = validateOrderValues(form, values);
    setOrderErrors(errors);
    if (Object.keys(errors).length > 0) {
      show({ tone: "error", text: "请先补全订单必填项和验证码。" });
      return;
    }
    if (form.kycBlocked && !opts.kycApproved) {
      show({ tone: "info", text: "该方向要求先完成 KYC 认证。我已保留订单草稿，请先到账户页提交认证。" });
      opts.onKycRequired();
      return;
    }
    const email = orderFormEmail(form, values);
    // Stored before the call: if the page goes away meanwhile, the attempt comes back as a lock.
    const attempt: CreateLock = {
      directionId: form.directionId,
      email,
      reason: "unanswered",
      sentAt: new Date().toISOString(),
      highestKnownId: highestOrderId(loadRecentOrders().map((order) => order.exchangeId)),
    };
    saveCreateAttempt(attempt);
    const lockForm = (reason: CreateLock["reason"]) => {
      const next = { ...attempt, reason };
      createLockRef.current = next;
      setCreateLock(next);
      setLockQuestion(null);
      saveCreateLock(next);
      show(unknownOutcomeNotice(reason));
    };
    submittingRef.current = true;
    setIsCreatingBid(true);
    opts.setIsBusy(true);
    opts.clearNotice();
    let sent = false;
    try {
      const answer = await requestCreateBid(buildBidBody(form, sum, values), () => (sent = true));
      optionsRef.current.applyCaptchaResponse(answer);
      const mapped = mapOrderFieldErrors(answer, form);
      if (Object.hasOwn(mapped, "sum1")) {
        setAmountError(mapped.sum1);
        delete mapped.sum1;
      }
      if (Object.keys(mapped).length > 0) {
        setOrderErrors((old) => ({ ...old, ...mapped }));
        show({ tone: "error", text: statusTextOr(answer, "请检查订单字段后再提交。") });
        return;
      }
      if (!answerCarriesOrder(answer)) {
        lockForm("no-order");
        return;
      }
      optionsRef.current.onOrderCreated(answer, { exchangeId: "", email });
    } catch (error) {
      const failure = createFailure(error, sent);
      if (failure.kind === "unknown") lockForm(failure.reason);
      else show(failure.notice);
    } finally {
      saveCreateAttempt(null);
      submittingRef.current = false;
      setIsCreatingBid(false);
      optionsRef.current.setIsBusy(false);
    }
  }, []);

  /** Ends the lock: the user found the attempt's order, or confirmed that a new order is wanted. */
  const releaseCreateLock = useCallback((how: "checked" | "confirmed") => {
    setLockQuestion(null);
    if (createLockRef.current === null) return;
    createLockRef.current = null;
    setCreateLock(null);
    saveCreateLock(null);
    if (how === "confirmed") {
      optionsRef.current.showNotice({ tone: "info", text: "已确认：可以新建订单。", origin: createBidOrigin });
    }
  }, []);

  /** A lookup found an order: it lifts the lock only when it can be the locked attempt. */
  const considerFoundOrder = useCallback(
    (found: FoundOrder) => {
      const lock = createLockRef.current;
      if (lock === null) return;
      if (foundOrderAnswersLock(lock, found)) releaseCreateLock("checked");
      else setLockQuestion(found);
    },
    [releaseCreateLock],
  );

  /** The user's answer whether the found order is the locked attempt; "no" keeps the lock. */
  const answerLockQuestion = useCallback(
    (isAttempt: boolean) => {
      if (isAttempt) releaseCreateLock("checked");
      else setLockQuestion(null);
    },
    [releaseCreateLock],
  );

  const checkUnknownOrder = useCallback(() => {
    const lock = createLockRef.current;
    if (lock) optionsRef.current.onCheckUnknownOrder(lock.email);
  }, []);

  // Recent trades.
  const handleRefreshRecentExchanges = useCallback(async (withNotice: boolean) => {
    if (!optionsRef.current.isAuthenticated || !isHostAvailable()) return;
    setRecentExchangeState("loading");
    try {
      const answer = await requestRecentTrades();
      const trades = parseRecentExchanges(recentTradesHtml(answer));
      if (trades.length > 0) setRecentExchanges(trades);
      setRecentExchangeState("loaded");
      setRecentExchangeMessage(trades.length > 0 ? "最近成交已同步。" : "暂未获取到最近成交内容。");
      if (withNotice) optionsRef.current.showNotice({ tone: "success", text: "最近成交已刷新。" });
    } catch (error) {
      const text = errorMessage(error);
      setRecentExchangeState("error");
      setRecentExchangeMessage(text);
      if (withNotice) optionsRef.current.showNotice({ tone: "info", text });
    }
  }, []);

  useEffect(() => {
    if (activeTab === "exchange" && isAuthenticated && isHostAvailable()) void handleRefreshRecentExchanges(false);
  }, [activeTab, isAuthenticated, handleRefreshRecentExchanges]);

  return {
    selectedDirection,
    loadedDirections,
    directions,
    amount,
    amountError,
    amountCarried,
    receiveAmount,
    calculation,
    isDirectionPickerOpen,
    isDirectionChanging,
    directionSearch,
    directionLoadError,
    directionGiveFilter,
    directionGetFilter: getFilter,
    directionGiveFilters,
    directionGetFilters,
    filteredDirections,
    reserveOf,
    dynamicOrderForm,
    orderValues,
    orderErrors,
    orderFormState,
    orderFormNotice,
    isCreatingBid,
    createLock: isCreateLocked(createLock, dynamicOrderForm.directionId) ? createLock : null,
    lockQuestion,
    recentExchanges,
    recentExchangeState,
    recentExchangeMessage,
    handleAmountChange,
    selectDirection,
    selectGiveAsset,
    selectGetAsset,
    setDirectionSearch,
    setIsDirectionPickerOpen,
    closeDirectionPicker,
    updateOrderValue,
    handleCreateBid,
    releaseCreateLock,
    considerFoundOrder,
    answerLockQuestion,
    checkUnknownOrder,
    handleRefreshRecentExchanges,
  };
}

export type ExchangeController = ReturnType<typeof useExchangeController>;
