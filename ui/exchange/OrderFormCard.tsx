import { TriangleAlert } from "lucide-react";
import { CheckboxField, SelectField, TextField } from "../core/formFields";
import { orderGroups } from "./orderForm";
import type { OrderField } from "./orderForm";
import type { ExchangeController } from "./useExchangeController";

interface DynamicOrderFieldProps {
  field: OrderField;
  value: string | boolean | undefined;
  error?: string;
  onChange: (name: string, value: string | boolean) => void;
}

function DynamicOrderField({ field, value, error, onChange }: DynamicOrderFieldProps) {
  if (field.type === "checkbox") {
    return (
      <CheckboxField
        className="check-line dynamic-field"
        name={field.name}
        label={field.label}
        checked={value === true}
        onChange={(checked) => onChange(field.name, checked)}
      />
    );
  }
  const text = typeof value === "string" ? value : "";
  const common = { name: field.name, label: field.label, required: field.required, help: field.help, error };
  if (field.type === "select") {
    return <SelectField {...common} value={text} options={field.options ?? []} onChange={(next) => onChange(field.name, next)} />;
  }
  return (
    <TextField
      {...common}
      value={text}
      placeholder={field.placeholder}
      multiline={field.type === "textarea"}
      type={field.type === "email" ? "email" : "text"}
      onChange={(next) => onChange(field.name, next)}
    />
  );
}

export function OrderFormCard({ exchange }: { exchange: ExchangeController }) {
  const form = exchange.dynamicOrderForm;
  const hasErrors = Object.keys(exchange.orderErrors).length > 0;
  return (
    <section className="form-card" aria-label="订单资料">
      <div className="section-title">
        <div>
          <small>订单资料</small>
          <h2>收款与联系信息</h2>
        </div>
      </div>
      {form.notices.length > 0 && (
        <div className="order-notices">
          {form.notices.slice(0, 2).map((text, n) => (
            <p key={n}>{text}</p>
          ))}
        </div>
      )}
      {hasErrors && (
        <div className="notice error compact-notice" role="alert">
          <TriangleAlert size={16} aria-hidden="true" />
          <span>请修正高亮字段后再提交。</span>
        </div>
      )}
      {form.fields.length === 0 && exchange.orderFormState === "loading" && <p className="form-hint">正在加载该兑换方向的下单表单…</p>}
      {form.fields.length === 0 && exchange.orderFormState === "empty" && (
        <div className="notice error compact-notice">
          <TriangleAlert size={16} aria-hidden="true" />
          <span>{exchange.orderFormNotice || "该兑换方向暂时无法加载下单表单。"}</span>
        </div>
      )}
      {form.fields.length === 0 && exchange.orderFormState === "idle" && (
        <p className="form-hint">登录后由服务器加载该兑换方向的下单表单。</p>
      )}
      {orderGroups.map(({ group, title }) => {
        const fields = form.fields.filter((field) => field.group === group);
        if (fields.length === 0) return null;
        return (
          <div key={group} className="field-group">
            <div className="field-group-title">{title}</div>
            {fields.map((field) => (
              <DynamicOrderField
                key={field.name}
                field={field}
                value={exchange.orderValues[field.name]}
                error={exchange.orderErrors[field.name]}
                onChange={exchange.updateOrderValue}
              />
            ))}
          </div>
        );
      })}
    </section>
  );
}
