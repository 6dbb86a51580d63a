import { ToastContainer } from '../kit/toast';
import { ErrorBoundary } from './components/ErrorBoundary';
import { PersistGate } from './components/PersistGate';
import { Routes } from './routes/Routes';

/** The client root: error boundary, persistence gate, then routes and notifications. */
export function App() {
  return (
    <ErrorBoundary>
      <PersistGate>
        <Routes />
        <ToastContainer />
      </PersistGate>
    </ErrorBoundary>
  );
}
