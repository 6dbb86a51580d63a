// Typed wrappers of the engine's resource operations: link and file items,
// and the metadata of web pages. Files stay in the page: each crosses the
// binding as a registered handle that the page's transport puts into the
// form, and is released when the operation has answered.
//
// createResources and enrichLink share the busy group "resources"
// (getBusy('resources'): kinds 'create' and 'enrich'), take an optional
// report callback (reports become toasts) and resolve with their result, or
// null when they give nothing; neither rejects. uploadFile has the busy
// group "upload" of its own and reports nothing.
import { operation, type MessageCallback } from './core';
import { registerBlob, releaseBlob, watchBlobProgress } from './pageTransport';
import type { Color, IconType, INode } from './records';

// The metadata of a web page. The client reads url, title, description,
// image, favicons and the Open Graph keys; the rest is kept and sent back
// inside a link's `data`.
export interface IEnrichmentResource {
  requestUrl: string;
  url: string;
  canonical?: string;
  title?: string;
  description?: string;
  image?: unknown;
  favicons?: { href: string; rel?: string; sizes?: string; color?: string }[];
  [k: string]: unknown;
}

// What a new resource is made of. `file` is not read here: files are given
// to createResources as `files`.
export interface IResourceInput {
  name?: string;
  description?: string;
  url?: string;
  previewUrl?: string;
  thumbnail?: string;
  enrichOnTheFly?: boolean;
  icon?: IconType;
  color?: Color;
  contents?: unknown[];
  data?: Record<string, unknown>;
}

export interface CreateResourcesArgs {
  data?: IResourceInput | Record<string, unknown>;
  files?: File[];
  // A picture for the new items.
  thumbnail?: File;
  enrichOnTheFly?: boolean;
  connectToAreas?: unknown[];
  connectTo?: unknown;
}

// The page's metadata of `url`, its favicons resolved against the page's
// address; null, with nothing sent, for a text that is not a web address.
// Failure: "failed to enrich link".
export const enrichLink = (url: string, msgCallback?: MessageCallback) =>
  operation<IEnrichmentResource>('enrichLink', url, msgCallback);

interface FileHandle {
  blobRef: string;
  name: string;
  type: string;
}

function handleOf(file: File, refs: string[]): FileHandle {
  const blobRef = registerBlob(file);
  refs.push(blobRef);
  return { blobRef, name: file.name, type: file.type };
}

/** How far an upload has got: bytes sent of the total, over every file of one call. */
export type UploadProgress = (sent: number, total: number) => void;

// Follows the upload of every file in `refs` and tells `onProgress` the sum
// over all of them (each request counts with its own total once it started).
function followProgress(refs: string[], onProgress?: UploadProgress) {
  if (!onProgress) return;
  const byRef = new Map<string, [number, number]>();
  for (const ref of refs) {
    watchBlobProgress(ref, (sent, total) => {
      byRef.set(ref, [sent, total]);
      let allSent = 0;
      let allTotal = 0;
      for (const [s, t] of byRef.values()) {
        allSent += s;
        allTotal += t;
      }
      onProgress(allSent, allTotal);
    });
  }
}

// One item per file (each sent at once), else one link item for
// `data.url`; then connected from `connectTo` and put into `connectToAreas`.
// The new items come first in the list. Failure: "failed to create
// resources", with the server's failure attached.
// `onProgress` follows the files' upload (sent through XMLHttpRequest).
export async function createResources(
  args: CreateResourcesArgs,
  msgCallback?: MessageCallback,
  onProgress?: UploadProgress,
): Promise<INode[] | null> {
  const refs: string[] = [];
  try {
    const { files, thumbnail, ...rest } = args;
    const fileHandles = files ? files.map((f) => handleOf(f, refs)) : undefined;
    followProgress(refs, onProgress);
    return await operation<INode[]>(
      'createResources',
      {
        ...rest,
        ...(fileHandles ? { files: fileHandles } : {}),
        ...(thumbnail ? { thumbnail: handleOf(thumbnail, refs) } : {}),
      },
      msgCallback,
    );
  } finally {
    for (const ref of refs) releaseBlob(ref);
  }
}

// Stores `file` (one POST upload) and resolves with its public address, or
// null when it could not be stored (refused type or size, no answer): the
// caller goes on without it.
export async function uploadFile(file: File, onProgress?: UploadProgress): Promise<{ url: string } | null> {
  const refs: string[] = [];
  try {
    const handle = handleOf(file, refs);
    followProgress(refs, onProgress);
    return await operation<{ url: string }>('uploadFile', { file: handle });
  } finally {
    for (const ref of refs) releaseBlob(ref);
  }
}

/**
 * The file types a resource may be made of, as file choosers offer them:
 * common pictures, office documents, PDF, video, audio, archives and text.
 * The server checks the type again on upload.
 */
export const RESOURCE_FILE_TYPES: readonly string[] = [
  'image/jpg',
  'image/png',
  'image/jpeg',
  'application/msword',
  'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
  'video/mp4',
  'video/mpeg',
  'application/pdf',
  'video/webm',
  'application/vnd.ms-excel',
  'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
  'application/zip',
  'application/vnd.ms-powerpoint',
  'application/vnd.openxmlformats-officedocument.presentationml.presentation',
  'audio/aac',
  'audio/mpeg',
  'audio/ogg',
  'audio/wav',
  'audio/webm',
  'audio/x-m4a',
  'audio/mp4',
  'text/plain',
];

/** Whether `file` has one of the resource file types. */
export const isResourceFileType = (file: File): boolean => !!file.type && RESOURCE_FILE_TYPES.includes(file.type);
