// Start-up of the client, in order: error reporting (by the first import),
// the engine and its store, language detection, the telemetry services, the
// React root, rehydration of the persisted state, and the first render.
import './instrument';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '@fontsource/inter/400.css';
import '@fontsource/inter/500.css';
import '@fontsource/inter/600.css';
import './styles/global.css';
import { persistStore, startEngine } from './engine';
import { App } from './app/App';
import { registerItemScreens } from './app/components/itemScreens';
import { initLanguageDetection } from './app/i18n/languageDetection';
import { initAnalytics, initHotjar, initTagManager, reportError } from './app/telemetry';

async function start(): Promise<void> {
  await startEngine();
  registerItemScreens();
  initLanguageDetection();
  initHotjar();
  initTagManager();
  initAnalytics();

  const container = document.getElementById('root');
  if (!container) throw new Error('The page has no #root element');
  // Errors React does not catch itself are reported, never shown.
  const root = createRoot(container, {
    onUncaughtError: (error, info) => reportError(error, { componentStack: info.componentStack }),
  });

  // Rehydration runs alongside; the persistence gate waits for it.
  persistStore().catch((error: unknown) => reportError(error, { during: 'rehydration' }));

  root.render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}

start().catch((error: unknown) => reportError(error, { during: 'start-up' }));
