// The root of the page: creates the shell state and the controllers, wires them to each
// other, installs the start-up and routing rules, and chooses sign-in page or application.
import { useCallback, useEffect, useMemo, useRef } from "react";
import type { ReactNode } from "react";
import { useAccountFeatures } from "../account";
import type { AccountPage } from "../account/accountPage";
import { useAccountSync } from "../account/useAccountSync";
import { AuthPage } from "../auth/AuthPage";
import type { AuthMode } from "../auth/authForms";
import { CaptchaPanel } from "../auth/CaptchaPanel";
import { useAuthController, welcomeMessage } from "../auth/useAuthController";
import { isHostAvailable } from "../core/bridge";
import type { Notice } from "../core/notice";
import type { FoundOrder } from "../exchange/createOutcome";
import { restartedOrderLines } from "../exchange/trackedOrder";
import { useExchangeController } from "../exchange/useExchangeController";
import { useSupportController } from "../support/useSupportController";
import { useOrdersController } from "../exchange/useOrdersController";
import { MainView } from "./MainView";
import { createRunAction } from "./runAction";
import { CustomerServiceFrame } from "./CustomerServiceFrame";
import { accountAutoSyncTarget, captchaAutoRefreshKey } from "./shellRules";
import { useAuthGate } from "./useAuthGate";
import { useCustomerService } from "./useCustomerService";
import { useShellState } from "./useShellState";

export type RenderCaptchaInput = (value: string, onChange: (value: string) => void, error?: string) => ReactNode;

export function AppRoot() {
  const shell = useShellState(restartedOrderLines);
  const { setIsBusy, showNotice, clearNotice, setNotice } = shell;
  const withdrawNotice = useCallback((notice: Notice) => setNotice((current) => (current === notice ? null : current)), [setNotice]);
  const authRevisionRef = useRef(0);

  // The sync, the gate and the feature resets are created after the controller that calls
  // them; it reaches them through these references, refreshed on every render.
  const syncRef = useRef<() => Promise<boolean>>(async () => false);
  const continueRef = useRef<() => void>(() => {});
  const resetRuntimeRef = useRef<() => void>(() => {});
  const accountPageListenerRef = useRef<(page: AccountPage) => void>(() => {});
  const resetAccountFeaturesRef = useRef<() => void>(() => {});
  const resetChatRef = useRef<() => void>(() => {});
  const resetSupportRef = useRef<() => void>(() => {});

  const auth = useAuthController({
    setIsBusy,
    showNotice,
    clearNotice,
    syncAuthenticatedAccount: () => syncRef.current(),
    continuePendingAuthAction: () => continueRef.current(),
    resetRuntimeState: () => resetRuntimeRef.current(),
    bumpAuthRevision: () => {
      authRevisionRef.current += 1;
    },
  });

  const accountSync = useAccountSync({
    authRevisionRef,
    setAuthState: auth.setAuthState,
    setAuthMessage: auth.setAuthMessage,
    onAccountPageSynced: (page) => accountPageListenerRef.current(page),
  });

  const gate = useAuthGate({
    authState: auth.authState,
    setAuthMode: auth.setAuthMode,
    setAuthState: auth.setAuthState,
    setAuthMessage: auth.setAuthMessage,
    showNotice,
    setActiveTab: shell.setActiveTab,
    setAccountPanel: shell.setAccountPanel,
    setSupportPanel: shell.setSupportPanel,
  });

  syncRef.current = accountSync.handleRefreshAccountPage;
  continueRef.current = gate.continuePendingAuthAction;
  resetRuntimeRef.current = () => {
    gate.resetPendingAuthAction();
    resetChatRef.current();
    resetAccountFeaturesRef.current();
    resetSupportRef.current();
  };

  const captchaRef = useRef(auth.applyCaptchaResponse);
  captchaRef.current = auth.applyCaptchaResponse;
  // Handed to the feature controllers as they arrive; stable across renders.
  const runAction = useMemo(
    () =>
      createRunAction({
        setIsBusy,
        showNotice,
        clearNotice,
        applyCaptchaResponse: (answer) => captchaRef.current(answer),
      }),
    [setIsBusy, showNotice, clearNotice],
  );
  const customerService = useCustomerService({
    authState: auth.authState,
    onLoginRequired: gate.requestLoginForCustomerService,
    showNotice,
  });
  resetChatRef.current = customerService.resetCustomerServiceState;

  const accountFeatures = useAccountFeatures({
    accountPanel: shell.accountPanel,
    activeTab: shell.activeTab,
    authState: auth.authState,
    requireAuthenticatedForAction: gate.requireAuthenticatedForAction,
    runAction,
    setAccountPanel: shell.setAccountPanel,
    showNotice,
    withdrawNotice,
    accountSync,
  });
  accountPageListenerRef.current = accountFeatures.onAccountPageSynced;
  resetAccountFeaturesRef.current = accountFeatures.resetAccountFeatureState;

  const { authMode, authState, captchaImages, isCaptchaLoading, captchaAutoRefreshKeyRef, handleRefreshCaptcha } = auth;
  const { captchaState, handleCaptchaImageLoad, handleCaptchaImageError } = auth;
  const renderCaptchaInput = useCallback<RenderCaptchaInput>(
    (value, onChange, error) => (
      <CaptchaPanel
        value={value}
        images={captchaImages}
        stateText={captchaState}
        error={error}
        isLoading={isCaptchaLoading}
        onChange={onChange}
        onRefresh={() => void handleRefreshCaptcha()}
        onImageLoad={handleCaptchaImageLoad}
        onImageError={handleCaptchaImageError}
      />
    ),
    [captchaImages, captchaState, isCaptchaLoading, handleRefreshCaptcha, handleCaptchaImageLoad, handleCaptchaImageError],
  );

  const support = useSupportController({
    supportPanel: shell.supportPanel,
    setActiveTab: shell.setActiveTab,
    setSupportPanel: shell.setSupportPanel,
    setIsBusy,
    showNotice,
    clearNotice,
    applyCaptchaResponse: (answer) => captchaRef.current(answer),
    requireAuthenticatedForAction: gate.requireAuthenticatedForAction,
  });
  resetSupportRef.current = support.resetSupportState;

  const considerFoundOrderRef = useRef<(found: FoundOrder) => void>(() => {});
  const orders = useOrdersController({
    setIsBusy,
    showNotice,
    clearNotice,
    onContactFromOrder: support.prefillContactFromOrder,
    onShowOrders: () => shell.setActiveTab("orders"),
    // A found order may answer whether an order of unknown fate exists.
    onOrderFound: (found) => considerFoundOrderRef.current(found),
  });
  const ordersRef = useRef(orders);
  ordersRef.current = orders;

  const exchange = useExchangeController({
    activeTab: shell.activeTab,
    isAuthenticated: auth.authState === "authenticated",
    isBusy: shell.isBusy,
    setIsBusy,
    showNotice,
    clearNotice,
    setCaptchaImages: auth.setCaptchaImages,
    setCaptchaState: auth.setCaptchaState,
    applyCaptchaResponse: auth.applyCaptchaResponse,
    // Directions that need an approved identity verification unlock with it.
    kycApproved: accountFeatures.kyc.isKycApproved,
    onKycRequired: () => {
      shell.setAccountPanel("kyc");
      shell.setActiveTab("account");
    },
    onOrderCreated: (answer, request) => {
      if (ordersRef.current.handleOrderResponse(answer, "订单已提交", "created", request)) shell.setActiveTab("orders");
    },
    onCheckUnknownOrder: (email) => {
      ordersRef.current.setOrderForm({ exchange_id: "", email });
      shell.setActiveTab("orders");
    },
  });
  considerFoundOrderRef.current = exchange.considerFoundOrder;

  // Start-up check, once per page (a development double mount must not run it twice).
  const startedRef = useRef(false);
  const restoreAuthOnStart = auth.restoreAuthOnStart;
  useEffect(() => {
    if (startedRef.current) return;
    startedRef.current = true;
    void restoreAuthOnStart();
  }, [restoreAuthOnStart]);

  // Scroll reset.
  const { activeTab, accountPanel, supportPanel, contentRef } = shell;
  useEffect(() => {
    const content = contentRef.current;
    if (!content) return;
    if (typeof content.scrollTo === "function") content.scrollTo({ top: 0, left: 0 });
    else {
      content.scrollTop = 0;
      content.scrollLeft = 0;
    }
  }, [activeTab, accountPanel, supportPanel, contentRef]);

  // captchaAutoRefresh.
  const directionId = exchange.selectedDirection.id;
  useEffect(() => {
    const key = captchaAutoRefreshKey({
      authState,
      authMode,
      activeTab,
      supportPanel,
      directionId,
      hasImage: Boolean(captchaImages.left || captchaImages.right),
      isLoading: isCaptchaLoading,
      hostAvailable: isHostAvailable(),
    });
    if (key === null || captchaAutoRefreshKeyRef.current === key) return;
    captchaAutoRefreshKeyRef.current = key;
    void handleRefreshCaptcha();
  }, [
    activeTab,
    authMode,
    authState,
    captchaImages.left,
    captchaImages.right,
    isCaptchaLoading,
    directionId,
    supportPanel,
    captchaAutoRefreshKeyRef,
    handleRefreshCaptcha,
  ]);

  // accountAutoSync.
  const { accountSyncState, handleRefreshAccountPage } = accountSync;
  const { walletSyncState, handleRefreshWalletsPage } = accountFeatures.wallet;
  const { securitySyncState, handleRefreshSecurityPage } = accountFeatures.security;
  useEffect(() => {
    const target = accountAutoSyncTarget({
      activeTab,
      accountPanel,
      authState,
      accountSyncState,
      walletSyncState,
      securitySyncState,
    });
    if (target === "account") void handleRefreshAccountPage();
    else if (target === "wallets") void handleRefreshWalletsPage();
    else if (target === "security") void handleRefreshSecurityPage();
  }, [
    activeTab,
    accountPanel,
    authState,
    accountSyncState,
    walletSyncState,
    securitySyncState,
    handleRefreshAccountPage,
    handleRefreshWalletsPage,
    handleRefreshSecurityPage,
  ]);

  // A new mode starts clean: no field errors, no notice, and no status line left from the
  // last mode (a pending action's hint and the preview sentence stay).
  const { setAuthMode, setAuthErrors, setAuthMessage } = auth;
  const pendingAuthAction = gate.pendingAuthAction;
  const handleModeChange = useCallback(
    (mode: AuthMode) => {
      const changed = mode !== authMode;
      setAuthMode(mode);
      setAuthErrors({});
      if (!changed) return;
      clearNotice();
      if (authState === "guest" && !pendingAuthAction && isHostAvailable()) setAuthMessage(welcomeMessage);
    },
    [authMode, authState, pendingAuthAction, setAuthMode, setAuthErrors, setAuthMessage, clearNotice],
  );

  if (auth.authState !== "authenticated") {
    return (
      <AuthPage
        authMode={auth.authMode}
        authState={auth.authState}
        authMessage={auth.authMessage}
        authMessageFailed={auth.authMessageFailed}
        isBusy={shell.isBusy}
        loginForm={auth.loginForm}
        registerForm={auth.registerForm}
        lostPassForm={auth.lostPassForm}
        authErrors={auth.authErrors}
        notice={shell.notice}
        onDismissNotice={clearNotice}
        captchaImages={auth.captchaImages}
        captchaState={auth.captchaState}
        isCaptchaLoading={auth.isCaptchaLoading}
        onModeChange={handleModeChange}
        onLoginFormChange={auth.setLoginForm}
        onRegisterFormChange={auth.setRegisterForm}
        onLostPassFormChange={auth.setLostPassForm}
        onClearFieldError={auth.clearAuthFieldError}
        onRefreshCaptcha={() => void auth.handleRefreshCaptcha()}
        onCaptchaImageLoad={auth.handleCaptchaImageLoad}
        onCaptchaImageError={auth.handleCaptchaImageError}
        onLoginSubmit={() => void auth.handleLoginSubmit()}
        onRegisterSubmit={() => void auth.handleRegisterSubmit()}
        onLostPasswordSubmit={() => void auth.handleLostPasswordSubmit()}
        onOpenCustomerService={customerService.handleOpenCustomerService}
      />
    );
  }

  return (
    <MainView
      activeTab={shell.activeTab}
      authMessage={auth.authMessage}
      authState={auth.authState}
      contentRef={shell.contentRef}
      isBusy={shell.isBusy}
      notice={shell.notice}
      pendingAuthAction={gate.pendingAuthAction}
      setActiveTab={shell.setActiveTab}
      exchange={exchange}
      orders={orders}
      handleReserveCurrentDirection={() =>
        support.handleReserveCurrentDirection(
          { ...exchange.selectedDirection, reserveText: exchange.reserveOf(exchange.selectedDirection) },
          exchange.amount,
          exchange.orderValues,
        )
      }
      support={{
        support,
        supportPanel: shell.supportPanel,
        setSupportPanel: shell.setSupportPanel,
        activeContentId: shell.activeContentId,
        setActiveContentId: shell.setActiveContentId,
        walletOptions: accountFeatures.wallet.walletPage.options,
        onSyncWallets: () => void accountFeatures.wallet.handleRefreshWalletsPage(),
      }}
      onOpenCustomerService={customerService.handleOpenCustomerService}
      customerServiceFrame={
        customerService.isCustomerServiceFrameMounted ? <CustomerServiceFrame {...customerService.customerServiceFrameProps} /> : undefined
      }
      renderCaptchaInput={renderCaptchaInput}
      handleLogoutSubmit={() => void auth.handleLogoutSubmit()}
      account={{
        features: accountFeatures,
        accountPanel: shell.accountPanel,
        setAccountPanel: shell.setAccountPanel,
        accountSyncState: accountSync.accountSyncState,
        accountSyncMessage: accountSync.accountSyncMessage,
        onSyncAccountPage: () => void accountSync.handleRefreshAccountPage(),
      }}
      onDismissNotice={clearNotice}
    />
  );
}
