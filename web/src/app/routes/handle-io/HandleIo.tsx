import { ScreenPlaceholder } from '../../components/ScreenPlaceholder';

/** "/handle-io-context-menu": an item saved from the browser extension's context menu; not part of the client yet. */
export function HandleIoContextMenu() {
  return <ScreenPlaceholder name="handle-io-context-menu" />;
}

/** "/handle-io-new-resource": a resource saved from the browser extension; not part of the client yet. */
export function HandleIoNewResource() {
  return <ScreenPlaceholder name="handle-io-new-resource" />;
}
