import { useEffect, useRef } from 'react';
import { useNavigate } from 'react-router';
import { logout } from '../../../engine';
import { logoutIO } from '../../extension/exchange';

/**
 * "/logout": signs out and goes to the start, which sends a signed-out user
 * to the sign-in screen.
 * The browser extension is told first that the user signed out.
 */
export function Logout() {
  const navigate = useNavigate();
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    logoutIO();
    void logout().then(() => navigate('/', { replace: true }));
  }, [navigate]);
  return null;
}
