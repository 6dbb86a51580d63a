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
  },
});
