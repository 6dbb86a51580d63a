import { useState } from 'react';
import { RouterProvider } from 'react-router/dom';
import { MobileView } from '../components/MobileView';
import { createAppRouter } from '../router/router';
import { getUpdaterState } from '../updates/updater';
import { isRunningOnMobileDevice } from '../utils/isMobileDevice';

function Routed() {
  // The update state belongs to the page, above the router; the router is
  // made once the persisted state is there, so that it starts at the current
  // address with the rehydrated store.
  const [router] = useState(() => {
    getUpdaterState();
    return createAppRouter();
  });
  return <RouterProvider router={router} />;
}

/**
 * The client's screens: on a phone or a tablet only the mobile notice,
 * otherwise the router at the current address.
 */
export function Routes() {
  const [mobile] = useState(() => isRunningOnMobileDevice());
  return mobile ? <MobileView /> : <Routed />;
}
