export { ErrorNetwork } from './ErrorNetwork';
