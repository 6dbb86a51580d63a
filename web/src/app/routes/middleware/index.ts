export { Middleware, resetFailureHandlerForTests } from './Middleware';
