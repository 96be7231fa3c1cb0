// What the shell and other features use from the account centre.

export { AccountCentreScreen } from "./AccountCentreScreen";
export { useAccountFeatures } from "./useAccountFeatures";
