export { NotFoundPicture } from './NotFoundPicture';
export { StatuePicture } from './StatuePicture';
