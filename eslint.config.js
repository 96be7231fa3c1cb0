// Lint for the page, the local service, the end-to-end harness and the benches.
import js from "@eslint/js";
import { createNodeResolver, importX } from "eslint-plugin-import-x";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

const features = ["auth", "exchange", "account", "support"];
const testFiles = ["**/*.test.ts", "**/*.test.tsx", "ui/test-setup.ts"];

// The page's imports point one way: core below the features, each feature on its own, the
// shell on top composing them; test support is reachable from tests only.
const pageLayers = [
  { target: "./ui/core", from: ["./ui/shell", ...features.map((f) => `./ui/${f}`)], message: "ui/core imports no feature or shell" },
  { target: "./ui/testing", from: ["./ui/shell", ...features.map((f) => `./ui/${f}`)], message: "test support builds on ui/core only" },
  ...features.map((feature) => ({
    target: `./ui/${feature}`,
    from: ["./ui/shell", ...features.filter((f) => f !== feature).map((f) => `./ui/${f}`)],
    message: "a feature imports ui/core and itself only; ui/shell composes features",
  })),
];

export default tseslint.config(
  { ignores: ["**/dist/", "build/", "host/", "node_modules/", "e2e/output/", ".local/"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx,js,mjs}"],
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    plugins: { "import-x": importX },
    settings: {
      "import-x/extensions": [".ts", ".tsx", ".js", ".mjs"],
      "import-x/parsers": { "@typescript-eslint/parser": [".ts", ".tsx"] },
      "import-x/resolver-next": [createNodeResolver({ extensions: [".ts", ".tsx", ".js", ".mjs", ".json"] })],
    },
    rules: {
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
      "import-x/no-cycle": "error",
      "import-x/no-self-import": "error",
      "import-x/no-useless-path-segments": "error",
      "import-x/no-duplicates": "error",
    },
  },
  {
    files: ["ui/**/*.{ts,tsx}"],
    plugins: { "react-hooks": reactHooks },
    rules: {
      // The two classic rules: the React Compiler rules of the plugin's preset judge code written
      // for that compiler, which the page does not use.
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      "import-x/no-restricted-paths": ["error", { zones: pageLayers }],
    },
  },
  {
    files: ["ui/**/*.{ts,tsx}"],
    ignores: [...testFiles, "ui/testing/**"],
    rules: {
      "import-x/no-restricted-paths": [
        "error",
        { zones: [...pageLayers, { target: "./ui", from: "./ui/testing", message: "test support is for tests only" }] },
      ],
    },
  },
);
