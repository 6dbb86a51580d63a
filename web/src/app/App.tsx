import { useState } from 'react';
import { RouterProvider } from 'react-router/dom';
import { ToastContainer } from '../kit/toast';
import { ErrorBoundary } from './components/ErrorBoundary';
import { PersistGate } from './components/PersistGate';
import { createAppRouter } from './router/router';

function Routed() {
  // The router is made once the persisted state is there, so that it starts at
  // the current address with the rehydrated store.
  const [router] = useState(createAppRouter);
  return <RouterProvider router={router} />;
}

/** The client root: error boundary, persistence gate, then routes and notifications. */
export function App() {
  return (
    <ErrorBoundary>
      <PersistGate>
        <Routed />
        <ToastContainer />
      </PersistGate>
    </ErrorBoundary>
  );
}
