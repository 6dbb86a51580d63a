import { defineConfig } from 'vitest/config';

// Browser tests: Debian's chromium driven by playwright-core against the real
// server, which each test file starts on a free loopback port.
export default defineConfig({
  test: {
    include: ['e2e/**/*.e2e.test.ts'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
  },
});
