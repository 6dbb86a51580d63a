import type { ReactNode } from 'react';
import { useRehydrated } from '../../engine';

/**
 * Renders an empty element until every persisted slice of the store is
 * rehydrated, so that no screen starts from state that is about to change.
 */
export function PersistGate({ children }: { children: ReactNode }) {
  const rehydrated = useRehydrated();
  return rehydrated ? <>{children}</> : <></>;
}
