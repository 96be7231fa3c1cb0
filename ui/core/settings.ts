// Service settings baked in at build time from config/service.json.
declare const __KORVEL_SETTINGS__: {
  origin: string;
  bareDomain: string;
  wwwHost: string;
  referral: { name: string; value: string };
  chatWidgetUrl: string;
  /** The chat frame's document, on an origin of its own (not the page's). */
  chatFrameUrl: string;
};

export const serviceSettings = __KORVEL_SETTINGS__;
