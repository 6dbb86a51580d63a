import { Component, type ErrorInfo, type ReactNode } from 'react';
import { reportError } from '../telemetry';

interface Props {
  children: ReactNode;
}

interface State {
  failed: boolean;
}

/**
 * Catches an error thrown while rendering anything below it, reports it, and
 * from then on renders nothing: a half-drawn client is worse than none.
 */
export class ErrorBoundary extends Component<Props, State> {
  state: State = { failed: false };

  static getDerivedStateFromError(): State {
    return { failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    reportError(error, { componentStack: info.componentStack });
  }

  render() {
    return this.state.failed ? null : this.props.children;
  }
}
