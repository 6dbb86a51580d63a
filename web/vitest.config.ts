import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

// Unit tests: everything under src/ in a simulated DOM. The browser tests in
// e2e/ have their own configuration (vitest.e2e.config.ts).
export default defineConfig({
  plugins: [react()],
  test: {
    include: ['src/**/*.test.{ts,tsx}'],
    environment: 'jsdom',
    setupFiles: ['src/testing/setup.ts'],
    // A loaded two-core machine runs the first test of a screen's file, which
    // pays for its imports, past the default 5 s; waits inside tests are
    // bounded by waitFor's own limit either way.
    testTimeout: 20_000,
  },
});
