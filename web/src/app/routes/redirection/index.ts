export { Redirection } from './Redirection';
