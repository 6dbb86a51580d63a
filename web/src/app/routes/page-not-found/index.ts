export { PageNotFound } from './PageNotFound';
