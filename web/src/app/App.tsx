import { ToastContainer } from '../kit/toast';
import { ErrorBoundary } from './components/ErrorBoundary';
import { PersistGate } from './components/PersistGate';
import { ItemPluginProvider } from './components/item';
import { itemPlugins } from './components/itemScreens';
import { Routes } from './routes/Routes';

/** The client root: error boundary, persistence gate, then routes and notifications. */
export function App() {
  return (
    <ErrorBoundary>
      <PersistGate>
        <ItemPluginProvider plugins={itemPlugins}>
          <Routes />
        </ItemPluginProvider>
        <ToastContainer />
      </PersistGate>
    </ErrorBoundary>
  );
}
