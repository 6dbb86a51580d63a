import { useEffect, useRef } from 'react';
import { useNavigate } from 'react-router';
import { logout } from '../../../engine';

/**
 * "/logout": signs out and goes to the start, which sends a signed-out user
 * to the sign-in screen.
 *
 * The browser extension is also told here that the user signed out; that
 * comes with the extension exchange, which this client does not have yet.
 */
export function Logout() {
  const navigate = useNavigate();
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void logout().then(() => navigate('/', { replace: true }));
  }, [navigate]);
  return null;
}
