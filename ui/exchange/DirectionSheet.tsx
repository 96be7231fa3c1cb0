import { ChevronRight, Search, SlidersHorizontal } from "lucide-react";
import { useRef } from "react";
import type { ReactNode } from "react";
import { CurrencyAvatar } from "../core/CurrencyAvatar";
import { useModalDialog } from "../core/useModalDialog";
import type { ExchangeAsset } from "./catalog";
import { assetChipLabel, rateText, receiveRange, sendRange } from "./directions";
import type { ExchangeController } from "./useExchangeController";

interface AssetFilterGroupProps {
  label: string;
  title: string;
  icon?: ReactNode;
  assets: readonly ExchangeAsset[];
  active: string;
  disabled: boolean;
  onSelect: (id: string) => void;
}

function AssetFilterGroup({ label, title, icon, assets, active, disabled, onSelect }: AssetFilterGroupProps) {
  return (
    <div className="direction-filter-group" aria-label={label} role="group">
      <span>{title}</span>
      <div className="direction-filter">
        {icon}
        {assets.map((asset) => (
          <button
            key={asset.id}
            type="button"
            className={asset.id === active ? "active" : undefined}
            disabled={disabled}
            onClick={() => onSelect(asset.id)}
          >
            {assetChipLabel(asset)}
          </button>
        ))}
      </div>
    </div>
  );
}

export function DirectionSheet({ exchange }: { exchange: ExchangeController }) {
  const direction = exchange.selectedDirection;
  const busy = exchange.isDirectionChanging;
  const layerRef = useRef<HTMLDivElement>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  useModalDialog(layerRef, exchange.closeDirectionPicker, searchRef);
  return (
    <div ref={layerRef} className="direction-sheet-layer" role="dialog" aria-modal="true" aria-label="兑换方向">
      {/* A pointer's way out; the keyboard has Escape and "收起". */}
      <button
        type="button"
        className="direction-backdrop"
        aria-label="关闭兑换方向选择"
        tabIndex={-1}
        onClick={exchange.closeDirectionPicker}
      />
      <section className="direction-sheet">
        <div className="sheet-title">
          <div>
            <small>
              {direction.give.code} → {direction.get.code}
            </small>
            <h2>选择兑换方向</h2>
          </div>
          <button type="button" className="ghost-button" onClick={exchange.closeDirectionPicker}>
            收起
          </button>
        </div>
        <section className="direction-current" aria-label="当前兑换方向">
          <div className="direction-token">
            <CurrencyAvatar asset={direction.give} large />
            <div>
              <strong>{direction.give.label}</strong>
              <small>发送资产</small>
            </div>
          </div>
          <ChevronRight size={18} aria-hidden="true" />
          <div className="direction-token">
            <CurrencyAvatar asset={direction.get} large />
            <div>
              <strong>{direction.get.label}</strong>
              <small>
                预计 {exchange.receiveAmount} {direction.get.code}
              </small>
            </div>
          </div>
        </section>
        <label className="direction-search">
          <Search size={17} aria-hidden="true" />
          <input
            ref={searchRef}
            type="search"
            aria-label="搜索兑换方向"
            placeholder="搜索 USDT、BTC、TRC20 或方向 ID"
            value={exchange.directionSearch}
            onChange={(event) => exchange.setDirectionSearch(event.target.value)}
          />
        </label>
        <AssetFilterGroup
          label="发送资产筛选"
          title="发送资产"
          assets={exchange.directionGiveFilters}
          active={exchange.directionGiveFilter}
          disabled={busy}
          onSelect={(id) => void exchange.selectGiveAsset(id)}
        />
        <AssetFilterGroup
          label="接收资产筛选"
          title="接收资产"
          icon={<SlidersHorizontal size={16} aria-hidden="true" />}
          assets={exchange.directionGetFilters}
          active={exchange.directionGetFilter}
          disabled={busy}
          onSelect={exchange.selectGetAsset}
        />
        <div className="direction-list">
          {busy && <div className="plain-panel compact-empty">正在切换兑换方向...</div>}
          {exchange.filteredDirections.map((item) => (
            <button
              key={item.id}
              type="button"
              className={`direction-option${item.id === direction.id ? " active" : ""}`}
              disabled={busy}
              onClick={() => exchange.selectDirection(item)}
            >
              <CurrencyAvatar asset={item.give} />
              <span className="direction-option-main">
                <strong>{item.give.label}</strong>
                <small>发送 {sendRange(item)}</small>
              </span>
              <ChevronRight size={16} className="direction-option-arrow" aria-hidden="true" />
              <CurrencyAvatar asset={item.get} />
              <span className="direction-option-main">
                <strong>{item.get.label}</strong>
                <small>{rateText(item)}</small>
              </span>
              <em>
                <b>{exchange.reserveOf(item)}</b>
                <small>到账 {receiveRange(item)}</small>
                {item.requiresKyc && <small>KYC</small>}
              </em>
            </button>
          ))}
          {exchange.filteredDirections.length === 0 && !busy && exchange.directionLoadError !== "" && (
            <div className="plain-panel compact-empty direction-load-failed" role="alert">
              <span>兑换方向加载失败：{exchange.directionLoadError}</span>
              <button type="button" className="ghost-button" onClick={() => void exchange.selectGiveAsset(exchange.directionGiveFilter)}>
                重新加载
              </button>
            </div>
          )}
          {exchange.filteredDirections.length === 0 && exchange.directionLoadError === "" && (
            <div className="plain-panel compact-empty">没有匹配的兑换方向。换个发送资产、接收资产或清空搜索再试。</div>
          )}
        </div>
      </section>
    </div>
  );
}
