// The built-in reference articles of the support screen's "内容" panel.

interface ContentSection {
  heading: string;
  body: readonly string[];
  bullets?: readonly string[];
}

export interface ContentArticle {
  id: string;
  title: string;
  kicker: string;
  summary: string;
  badge: string;
  sections: readonly ContentSection[];
}

export const contentArticles: readonly ContentArticle[] = [
  {
    id: "faq",
    title: "常见问题",
    kicker: "FAQ",
    summary: "兑换前、付款后、订单查询和验证码相关问题。",
    badge: "入门",
    sections: [
      {
        heading: "订单创建前",
        body: [
          "兑换金额、汇率、储备和手续费会在创建订单前重新确认。页面中的预估值只用于快速确认方向。",
          "部分方向需要先完成身份认证。客户端会在创建订单前提示，并引导到账户中的 KYC 模块。",
        ],
        bullets: ["检查发送币种和接收币种", "确认收款账号无误", "按验证码结果填写数字答案"],
      },
      {
        heading: "付款后查询",
        body: ["订单页支持用订单号和邮箱查询状态。查询成功后会自动保存查询信息，并按订单状态恢复刷新。"],
        bullets: ["处理中订单会继续轮询", "完成或取消后自动停止", "手动刷新可立即请求最新状态"],
      },
      {
        heading: "验证码",
        body: ["验证码由两张数字图片和一个运算符组成。登录、注册、找回密码、创建订单、反馈和评价都会使用验证码。"],
      },
    ],
  },
  {
    id: "aml-kyc",
    title: "AML / KYC",
    kicker: "Verification",
    summary: "身份认证、风控审核和资料一致性要求。",
    badge: "认证",
    sections: [
      {
        heading: "认证前置资料",
        body: [
          "提交 KYC 前，需要先在账户资料中保存姓名和证件号。证件照片中的信息应与账户资料保持一致。",
          "同步认证记录后，分别上传护照照片和手持照即可继续提交。",
        ],
        bullets: ["护照扫描或照片", "手持护照照片", "支持 gif、jpg、jpeg、jpe、png"],
      },
      {
        heading: "风控处理",
        body: ["当交易方向、金额、账号状态或链上风险触发审核时，订单可能进入人工处理。客户端会展示当前订单状态。"],
      },
      {
        heading: "本地安全",
        body: ["证件号、密码、PIN、邮箱和上传路径不进入客户端日志。文件上传前会先检查格式和大小。"],
      },
    ],
  },
  {
    id: "terms",
    title: "服务条款",
    kicker: "Terms",
    summary: "订单、账户、资料和第三方支付系统的基本规则。",
    badge: "规则",
    sections: [
      {
        heading: "订单责任",
        body: [
          "用户需要确认支付系统、收款账号、网络和备注信息。区块链或支付系统中的不可逆转账应在提交前仔细核对。",
          "订单最终状态以页面查询结果为准。",
        ],
      },
      {
        heading: "账户安全",
        body: ["建议启用登录邮件通知和邮箱 PIN 双因素。修改安全设置时，密码字段留空表示不修改密码。"],
        bullets: ["不要共享登录密码或 PIN", "IP 限制需谨慎设置", "找回密码能力可在安全设置中管理"],
      },
      {
        heading: "不可用场景",
        body: ["当服务不可用、储备不足、方向暂停或 KYC 未完成时，客户端会阻止继续提交或引导到对应模块。"],
      },
    ],
  },
  {
    id: "affiliate",
    title: "联盟 FAQ",
    kicker: "Affiliate",
    summary: "联盟账户、推广链接和提现相关入口。",
    badge: "联盟",
    sections: [
      {
        heading: "推广与统计",
        body: ["登录后可查看联盟账户、推广链接、推荐用户和相关统计。核心兑换流程不依赖联盟能力。"],
      },
      {
        heading: "提现",
        body: ["联盟提现需要选择支付系统并填写对应账号。先同步钱包页可更快选择已保存的支付系统。"],
        bullets: ["提现前需登录", "账号需要和支付系统匹配", "提交后按页面提示处理"],
      },
    ],
  },
];

/** The article with that id, else the first one. */
export function findContentArticle(id: string): ContentArticle {
  return contentArticles.find((article) => article.id === id) ?? contentArticles[0]!;
}
