import { ToastContainer } from '../kit/toast';
import { ErrorBoundary } from './components/ErrorBoundary';
import { PersistGate } from './components/PersistGate';
import { ItemPluginProvider } from './components/item';
import { itemPlugins, renderCardPicker } from './components/itemScreens';
import { IconColorPickerSlot } from './routes/library/iconColorPickerSlot';
import { Routes } from './routes/Routes';

/** The client root: error boundary, persistence gate, then routes and notifications. */
export function App() {
  return (
    <ErrorBoundary>
      <PersistGate>
        <ItemPluginProvider plugins={itemPlugins}>
          <IconColorPickerSlot.Provider value={renderCardPicker}>
            <Routes />
          </IconColorPickerSlot.Provider>
        </ItemPluginProvider>
        <ToastContainer />
      </PersistGate>
    </ErrorBoundary>
  );
}
