// What the shell and other features use from the account centre.
export { isKycApproved } from "./kycPage";
export { AccountCentreScreen } from "./AccountCentreScreen";
export { useAccountFeatures } from "./useAccountFeatures";
export type { AccountFeatures } from "./useAccountFeatures";
