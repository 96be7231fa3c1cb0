import { ArrowUpDown, LoaderCircle, Receipt, Send, Shield, ShieldCheck, Wallet } from "lucide-react";
import type { ReactNode } from "react";
import { CurrencyAvatar } from "../core/CurrencyAvatar";
import { FormOutcome } from "../core/NoticeBanner";
import { CreateLockPanel } from "./CreateLockPanel";
import { createBidOrigin } from "./createOutcome";
import { DirectionSheet } from "./DirectionSheet";
import { OrderFormCard } from "./OrderFormCard";
import { RecentTradesCard } from "./RecentTradesCard";
import { reserveWarning } from "./amount";
import { receiveRange, sendRange } from "./directions";
import type { ExchangeController } from "./useExchangeController";

export interface QuickExchangeScreenProps {
  exchange: ExchangeController;
  isBusy: boolean;
  renderCaptchaInput: (value: string, onChange: (value: string) => void, error?: string) => ReactNode;
  onReserveCurrentDirection?: () => void;
}

export function QuickExchangeScreen({ exchange, isBusy, renderCaptchaInput, onReserveCurrentDirection }: QuickExchangeScreenProps) {
  const direction = exchange.selectedDirection;
  const open = () => exchange.setIsDirectionPickerOpen(true);
  const captchaValue = exchange.orderValues.number;
  const overReserve = reserveWarning(exchange.receiveAmount, exchange.calculation.reserveText);
  return (
    <section className="screen-stack" aria-label="兑换">
      <div className="hero-card">
        <div>
          <p className="eyebrow">Quick exchange</p>
          <h2>快速兑换</h2>
        </div>
        <button type="button" className="small-chip" onClick={open}>
          {direction.give.code} → {direction.get.code}
        </button>
      </div>
      <section className="exchange-workspace">
        <div className="exchange-row">
          <label>
            <span>发送</span>
            <button type="button" className="select-field" onClick={open}>
              {direction.give.iconUrl ? <CurrencyAvatar asset={direction.give} /> : <Wallet size={18} aria-hidden="true" />}
              <span>{direction.give.label}</span>
            </button>
          </label>
          <label>
            <span>金额</span>
            <input
              inputMode="decimal"
              aria-label="发送金额"
              aria-invalid={exchange.amountError ? true : undefined}
              aria-describedby={exchange.amountError ? "exchange-amount-error" : undefined}
              className={exchange.amountError ? "input-error" : undefined}
              value={exchange.amount}
              onChange={(event) => exchange.handleAmountChange(event.target.value)}
            />
            <small className="form-hint">限额 {sendRange(direction)}</small>
            {exchange.amountError && (
              <span className="field-error" id="exchange-amount-error">
                {exchange.amountError}
              </span>
            )}
            {exchange.amountCarried && (
              <span className="field-error" role="status">
                {exchange.amountCarried}
              </span>
            )}
          </label>
        </div>
        <div className="swap-line">
          <button type="button" className="round-action" aria-label="选择兑换方向" onClick={open}>
            <ArrowUpDown size={18} aria-hidden="true" />
          </button>
        </div>
        <div className="exchange-row">
          <label>
            <span>接收</span>
            <button type="button" className="select-field" onClick={open}>
              {direction.get.iconUrl ? <CurrencyAvatar asset={direction.get} /> : <Shield size={18} aria-hidden="true" />}
              <span>{direction.get.label}</span>
            </button>
          </label>
          <label>
            <span>预计到账</span>
            <output className="select-field" aria-label="预计到账">
              {exchange.receiveAmount} {direction.get.code}
            </output>
            <small className="form-hint">到账范围 {receiveRange(direction)}</small>
            {overReserve && (
              <span className="field-error" role="status">
                {overReserve}
              </span>
            )}
          </label>
        </div>
        {exchange.isDirectionPickerOpen && <DirectionSheet exchange={exchange} />}
        <div className="rate-grid">
          <div>
            <span>汇率</span>
            <b>{exchange.calculation.rateText}</b>
          </div>
          <div>
            <span>接收限额</span>
            <b>{receiveRange(direction)}</b>
          </div>
          <div>
            <span>储备</span>
            <b>{exchange.calculation.reserveText}</b>
          </div>
          <div>
            <span>手续费</span>
            <b>{exchange.calculation.feeText}</b>
          </div>
          <div>
            <span>折扣</span>
            <b>{exchange.calculation.discountText}</b>
          </div>
        </div>
        {direction.requiresKyc && (
          <div className="notice info">
            <ShieldCheck size={17} aria-hidden="true" />
            <span>该方向需要先完成身份认证。创建订单前会引导到 KYC 模块。</span>
          </div>
        )}
        <div className="action-strip">
          <div>
            <small>Reserve request</small>
            <p>当前方向储备不足或需要提前锁定额度？</p>
          </div>
          <button type="button" className="ghost-button" onClick={onReserveCurrentDirection} disabled={!onReserveCurrentDirection}>
            <Receipt size={16} aria-hidden="true" />
            预约
          </button>
        </div>
        <OrderFormCard exchange={exchange} />
        {renderCaptchaInput(
          typeof captchaValue === "string" ? captchaValue : "",
          (value) => exchange.updateOrderValue("number", value),
          exchange.orderErrors.number,
        )}
        <button
          type="button"
          className="primary-action"
          disabled={isBusy || exchange.createLock !== null}
          onClick={() => void exchange.handleCreateBid()}
        >
          {exchange.isCreatingBid ? <LoaderCircle size={18} className="spin" aria-hidden="true" /> : <Send size={18} aria-hidden="true" />}
          {exchange.isCreatingBid ? "提交中" : "创建兑换订单"}
        </button>
        <FormOutcome origin={createBidOrigin} />
        {exchange.createLock && (
          <CreateLockPanel
            lock={exchange.createLock}
            isBusy={isBusy}
            onCheck={exchange.checkUnknownOrder}
            onConfirmNew={() => exchange.releaseCreateLock("confirmed")}
          />
        )}
        <RecentTradesCard exchange={exchange} />
      </section>
    </section>
  );
}
