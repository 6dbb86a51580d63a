export { Modal, useModalContainer, type ModalProps } from './Modal';
