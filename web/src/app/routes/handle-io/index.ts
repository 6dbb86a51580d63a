export { HandleIoContextMenu, HandleIoNewResource } from './HandleIo';
