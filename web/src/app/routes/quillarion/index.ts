export { Quillarion } from './Quillarion';
