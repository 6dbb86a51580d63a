export { AuthCallback } from './AuthCallback';
