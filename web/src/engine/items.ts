// Typed wrappers of the engine's rules for the item views and the new-item
// and connect dialogs: the body read that drops answers for another item, the
// delayed name save, the connect dialog's save, the deletion with the route
// that follows it, the new-item form's start values, link preview and save.
// Files cross the binding as registered handles, released once answered.
import { operation, select, useSelector, type MessageCallback } from './core';
import { registerBlob, releaseBlob, watchBlobProgress } from './pageTransport';
import type { IEnrichmentResource } from './resources';
import type { INode } from './records';

export type NodeBodyAnswer = { node: INode } | { stale: true } | { failed: true };

// Reads item `id` for the view `view`; an answer that comes after the view
// asked for another item (or closed) is {stale: true}.
export const openNodeBody = (view: string, id: string, msgCallback?: MessageCallback) =>
  operation<NodeBodyAnswer>('openNodeBody', { view, id }, msgCallback);

export const closeNodeView = (view: string) => operation<true>('closeNodeView', view);

// Opens mind `id` as syncKB does and reads item `item` with its token at the
// same time; the first openNodeBody of that item takes that read. True, or
// null when the mind did not open.
export const openMindAtItem = (id: string, item: string) => operation<boolean>('openMindAtItem', { id, item });

// Saves the name 1000 ms after the last call for that item. Resolves with
// the saved node, {superseded: true}, or null when the save failed.
export const saveNodeName = (id: string, name: string, msgCallback?: MessageCallback) =>
  operation<INode | { superseded: true }>('saveNodeName', { id, name }, msgCallback);

// The text under a name field, or null ("form": the new-item form's rule).
export const nodeNameError = (name: string, form = false) => select<string | null>('nodeNameError', { name, form });

export interface ConnectionChanges {
  created: string[];
  removed: string[];
}

export const saveNodeConnections = (id: string, selected: string[]) =>
  operation<ConnectionChanges>('saveNodeConnections', { id, selected });

export interface ConnectDialogItems {
  items: string[];
  connected: string[];
}

export const useConnectDialogItems = (id: string, search: string) =>
  useSelector<ConnectDialogItems>('connectDialogItems', { id, search });

// Deletes the item; resolves with where the client goes next, or null.
export const deleteNodeAndRoute = (id: string, slug: string, areaId?: string, msgCallback?: MessageCallback) =>
  operation<{ path: string }>('deleteNodeAndRoute', { id, slug, ...(areaId ? { areaId } : {}) }, msgCallback);

// The heading's picture: `file` is stored, then its address saved as the
// item's thumbnail; null clears the thumbnail. Resolves with the changed
// node, or null (a picture that could not be stored changes nothing).
export async function saveNodePicture(
  id: string,
  file: File | null,
  msgCallback?: MessageCallback,
): Promise<INode | null> {
  const ref = file ? registerBlob(file) : null;
  try {
    return await operation<INode>(
      'saveNodePicture',
      file && ref ? { id, file: { blobRef: ref, name: file.name, type: file.type } } : { id },
      msgCallback,
    );
  } finally {
    if (ref) releaseBlob(ref);
  }
}

export interface NewItemFormStart {
  name: string;
  areaIds: string[];
}

export const newItemFormStart = (args: { basedOnFilter?: boolean; connectArea?: string }) =>
  select<NewItemFormStart>('newItemFormStart', args);

export interface LinkPreview {
  name: string;
  url: string;
  thumbnail: string;
  siteIcon: string;
  description: string;
}

export const linkPreviewOf = (url: string, metadata?: IEnrichmentResource | null) =>
  select<LinkPreview>('linkPreviewOf', metadata ? { url, metadata } : { url });

export interface NewItemValues {
  name: string;
  color: string;
  icon: string;
  description: string;
  contents: unknown[];
  thumbnail: string;
}

export interface NewItemSubmission {
  values: NewItemValues;
  areas: string[];
  file?: File;
  link?: { url: string; data?: IEnrichmentResource | null };
  picture?: File;
}

// Saves the new-item form: a file resource, a link resource or a note.
// `onProgress` follows the upload of the form's file (bytes sent, total).
export async function submitNewItem(
  form: NewItemSubmission,
  msgCallback?: MessageCallback,
  onProgress?: (sent: number, total: number) => void,
): Promise<INode | null> {
  const refs: string[] = [];
  const handle = (file: File) => {
    const blobRef = registerBlob(file);
    refs.push(blobRef);
    return { blobRef, name: file.name, type: file.type };
  };
  try {
    const file = form.file ? handle(form.file) : undefined;
    if (file && onProgress) watchBlobProgress(file.blobRef, onProgress);
    return await operation<INode>(
      'submitNewItem',
      {
        values: form.values,
        areas: form.areas,
        ...(file ? { file } : {}),
        ...(form.link ? { link: { url: form.link.url, data: form.link.data ?? undefined } } : {}),
        ...(form.picture ? { picture: handle(form.picture) } : {}),
      },
      msgCallback,
    );
  } finally {
    for (const ref of refs) releaseBlob(ref);
  }
}
