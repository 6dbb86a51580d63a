export { LoadingQuillarion } from './LoadingQuillarion';
export { Quillarion } from './Quillarion';
