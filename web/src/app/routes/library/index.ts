export { Library } from './Library';
export { LoadingLibrary } from './LoadingLibrary';
