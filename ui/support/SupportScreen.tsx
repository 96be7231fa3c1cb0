import { Headphones, Mail, Receipt, RefreshCw, Send, Wallet } from "lucide-react";
import type { ReactNode } from "react";
import { SelectField, TextField } from "../core/formFields";
import { SubmitButton } from "../core/SubmitButton";
import { supportFormOrigin } from "./useSupportController";
import type { SelectOption } from "../core/formFields";
import { ContentReader } from "./ContentReader";
import { supportPanels } from "./supportForms";
import type { SupportFormName, SupportForms, SupportPanel } from "./supportForms";
import type { SupportController } from "./useSupportController";

type RenderCaptchaInput = (value: string, onChange: (value: string) => void, error?: string) => ReactNode;

export interface SupportScreenProps {
  support: SupportController;
  supportPanel: SupportPanel;
  setSupportPanel: (panel: SupportPanel) => void;
  activeContentId: string;
  setActiveContentId: (id: string) => void;
  isBusy: boolean;
  renderCaptchaInput: RenderCaptchaInput;
  /** The wallets page's payment systems, for the payout form. */
  walletOptions: readonly SelectOption[];
  onSyncWallets: () => void;
}

interface FormProps {
  support: SupportController;
  isBusy: boolean;
  renderCaptchaInput: RenderCaptchaInput;
}

// Writes one field of one form and clears that field's error.
function useFieldEditor<N extends SupportFormName>(support: SupportController, form: N) {
  const setters = {
    contact: support.setContactForm,
    review: support.setReviewForm,
    reserve: support.setReserveForm,
    payout: support.setPayoutForm,
  } as unknown as Record<N, (update: (values: SupportForms[N]) => SupportForms[N]) => void>;
  return (field: keyof SupportForms[N] & string) => (value: string) => {
    setters[form]((values) => ({ ...values, [field]: value }));
    support.clearSupportFieldError(form, field);
  };
}

function SectionTitle({ icon, caption, title }: { icon: ReactNode; caption: string; title: string }) {
  return (
    <div className="section-title">
      {icon}
      <div>
        <small>{caption}</small>
        <strong>{title}</strong>
      </div>
    </div>
  );
}

function ServiceMessageForm({ support, isBusy, renderCaptchaInput, type }: FormProps & { type: "contact" | "review" }) {
  const edit = useFieldEditor(support, type);
  const values = type === "contact" ? support.contactForm : support.reviewForm;
  const error = (field: string) => support.getSupportFieldError(type, field);
  const working = support.isSupportSubmitting;
  return (
    <section className="form-card">
      <TextField
        className=""
        label="姓名"
        name="name"
        value={values.name}
        error={error("name")}
        onChange={edit("name")}
        autoComplete="name"
      />
      <TextField
        className=""
        label="邮箱"
        name="email"
        type="email"
        value={values.email}
        error={error("email")}
        onChange={edit("email")}
        autoComplete="email"
      />
      {type === "contact" && (
        <TextField
          className=""
          label="订单号"
          name="exchange_id"
          inputMode="numeric"
          value={support.contactForm.exchange_id}
          error={error("exchange_id")}
          onChange={(value) => {
            support.setContactForm((form) => ({ ...form, exchange_id: value }));
            support.clearSupportFieldError("contact", "exchange_id");
          }}
        />
      )}
      <TextField
        className=""
        multiline
        label={type === "contact" ? "问题描述" : "评价内容"}
        name="text"
        placeholder={type === "review" ? "写下这次兑换体验" : undefined}
        value={values.text}
        error={error("text")}
        onChange={edit("text")}
      />
      {renderCaptchaInput(values.number, edit("number"), error("number"))}
      <SubmitButton
        outcomeOrigin={supportFormOrigin(type)}
        working={working}
        disabled={isBusy || working}
        icon={type === "contact" ? <Mail size={18} aria-hidden="true" /> : <Send size={18} aria-hidden="true" />}
        label={working ? (type === "contact" ? "发送中" : "提交中") : type === "contact" ? "发送反馈" : "提交评价"}
        onClick={() => void (type === "contact" ? support.handleSubmitContactMessage() : support.handleSubmitReviewMessage())}
      />
    </section>
  );
}

function ReserveRequestForm({ support, isBusy, renderCaptchaInput }: FormProps) {
  const edit = useFieldEditor(support, "reserve");
  const values = support.reserveForm;
  const error = (field: string) => support.getSupportFieldError("reserve", field);
  const source = support.reserveSourceDirection;
  const working = support.isSupportSubmitting;
  return (
    <section className="form-card">
      <SectionTitle icon={<Receipt size={18} aria-hidden="true" />} caption="Reserve request" title="储备预约" />
      <p className="form-hint">储备不足或方向暂停时，可以提交预约需求；从兑换页进入会自动带入当前方向。</p>
      {source && (
        <section className="reserve-summary">
          <div>
            <span>预约方向</span>
            <b>
              {source.give.label} → {source.get.label}
            </b>
          </div>
          <div>
            <span>当前储备</span>
            <b>{source.reserveText ?? `${source.reserve} ${source.get.code}`}</b>
          </div>
        </section>
      )}
      <TextField
        className=""
        label="方向 / 储备 ID"
        name="id"
        inputMode="numeric"
        placeholder="例如当前方向 ID"
        value={values.id}
        error={error("id")}
        onChange={(value) => {
          edit("id")(value);
          support.setReserveSourceDirection(null);
        }}
      />
      <div className="two-col">
        <TextField
          className=""
          label="预约金额"
          name="sum"
          inputMode="decimal"
          placeholder="可选"
          value={values.sum}
          error={error("sum")}
          onChange={edit("sum")}
        />
        <TextField
          className=""
          label="邮箱"
          name="email"
          type="email"
          value={values.email}
          error={error("email")}
          onChange={edit("email")}
        />
      </div>
      {renderCaptchaInput(values.number, edit("number"), error("number"))}
      <SubmitButton
        outcomeOrigin={supportFormOrigin("reserve")}
        working={working}
        disabled={isBusy || working}
        icon={<Send size={18} aria-hidden="true" />}
        label={working ? "提交中" : "提交预约"}
        onClick={() => void support.handleSubmitReserveRequest()}
      />
    </section>
  );
}

function AffiliatePayoutForm({
  support,
  isBusy,
  walletOptions,
  onSyncWallets,
}: Omit<FormProps, "renderCaptchaInput"> & Pick<SupportScreenProps, "walletOptions" | "onSyncWallets">) {
  const edit = useFieldEditor(support, "payout");
  const values = support.payoutForm;
  const error = (field: string) => support.getSupportFieldError("payout", field);
  const working = support.isSupportSubmitting;
  return (
    <section className="form-card">
      <SectionTitle icon={<Wallet size={18} aria-hidden="true" />} caption="Affiliate payout" title="联盟提现" />
      <p className="form-hint">联盟提现需要登录后提交，支付系统选项会复用钱包页同步结果。</p>
      {walletOptions.length === 0 && (
        <section className="status-strip neutral">
          <div className="status-icon">
            <Wallet size={18} aria-hidden="true" />
          </div>
          <div>
            <strong>等待钱包选项</strong>
            <span>先同步钱包页可获取支付系统列表。</span>
          </div>
          <button type="button" className="ghost-button" onClick={onSyncWallets}>
            <RefreshCw size={16} aria-hidden="true" />
            同步
          </button>
        </section>
      )}
      <SelectField
        className=""
        label="提现支付系统"
        name="currency_id"
        value={values.currency_id}
        options={[{ value: "", label: "请选择" }, ...walletOptions]}
        error={error("currency_id")}
        onChange={edit("currency_id")}
      />
      <TextField
        className=""
        label="提现账号"
        name="account"
        placeholder="输入对应支付系统账号"
        value={values.account}
        error={error("account")}
        onChange={edit("account")}
      />
      <SubmitButton
        outcomeOrigin={supportFormOrigin("payout")}
        working={working}
        disabled={isBusy || working}
        icon={<Send size={18} aria-hidden="true" />}
        label={working ? "提交中" : "提交提现请求"}
        onClick={() => void support.handleSubmitPayoutRequest()}
      />
    </section>
  );
}

export function SupportScreen(props: SupportScreenProps) {
  const { supportPanel } = props;
  const form = { support: props.support, isBusy: props.isBusy, renderCaptchaInput: props.renderCaptchaInput };
  return (
    <section className="screen-stack">
      <section className="hero-card compact">
        <div>
          <p className="eyebrow">Support</p>
          <h2>帮助与反馈</h2>
        </div>
        <Headphones size={24} aria-hidden="true" />
      </section>
      <section className="support-tabs" aria-label="支持功能">
        {supportPanels.map((panel) => (
          <button
            key={panel.key}
            type="button"
            className={panel.key === supportPanel ? "active" : undefined}
            aria-pressed={panel.key === supportPanel}
            onClick={() => props.setSupportPanel(panel.key)}
          >
            {panel.label}
          </button>
        ))}
      </section>
      {supportPanel === "contact" && <ServiceMessageForm key="contact" {...form} type="contact" />}
      {supportPanel === "review" && <ServiceMessageForm key="review" {...form} type="review" />}
      {supportPanel === "reserve" && <ReserveRequestForm {...form} />}
      {supportPanel === "payout" && (
        <AffiliatePayoutForm {...form} walletOptions={props.walletOptions} onSyncWallets={props.onSyncWallets} />
      )}
      {supportPanel === "content" && (
        <ContentReader activeContentId={props.activeContentId} onActiveContentChange={props.setActiveContentId} />
      )}
    </section>
  );
}
