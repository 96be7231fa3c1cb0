import { afterEach } from "vitest";
import { cleanup, configure } from "@testing-library/react";

// A loaded two-core CI machine can take longer than the default second to settle a render.
configure({ asyncUtilTimeout: 5000 });

afterEach(() => {
  cleanup();
  localStorage.clear();
});
