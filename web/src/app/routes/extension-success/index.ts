export { ExtensionSuccess } from './ExtensionSuccess';
