// Typed wrappers of the engine's rules for the settings dialog, the account
// screens and the mind switcher: form checks that send nothing when they
// find an error, the quiet-period saves of a mind's name and public switch,
// the routing after a deletion, the share address and the switcher's rows.
// Each resolves with its result (null when it gives nothing); none rejects.
import { operation, useSelector, type MessageCallback } from './core';
import { registerBlob, releaseBlob } from './pageTransport';
import type { IUser } from './account';
import type { IKnowledgeBase } from './records';

export interface FormAnswer {
  errors: Record<string, string>;
}

export interface MindSwitcherRow {
  id: string;
  name: string;
  thumbnail: string;
  canRename: boolean;
}

export type QuietSaveStatus =
  { status: 'saved'; mind: IKnowledgeBase } | { status: 'failed' } | { status: 'superseded' } | { status: 'skipped' };

// Saves the account's name and picture (an empty picture is sent as null),
// uploading a chosen file first. `errors.name` is "Name is required" for an
// empty name, and then nothing is sent. `user` is null when the save failed
// ("Failed to update user").
export async function saveAccount(
  input: { name: string; picture: string | null; file?: File | Blob | null },
  msgCallback?: MessageCallback,
): Promise<FormAnswer & { user: IUser | null }> {
  const { file, ...fields } = input;
  const fallback = { errors: {}, user: null };
  if (!file)
    return (await operation<FormAnswer & { user: IUser | null }>('saveAccount', fields, msgCallback)) ?? fallback;
  const blobRef = registerBlob(file);
  try {
    const name = 'name' in file && typeof file.name === 'string' ? file.name : 'file';
    return (
      (await operation<FormAnswer & { user: IUser | null }>(
        'saveAccount',
        { ...fields, file: { blobRef, name, type: file.type } },
        msgCallback,
      )) ?? fallback
    );
  } finally {
    releaseBlob(blobRef);
  }
}

// Checks the change-password form and, when it holds no error, changes the
// password. `changed` is true once the server took it.
export async function submitPasswordChange(
  input: { password: string; newPassword: string; confirmNewPassword: string },
  msgCallback?: MessageCallback,
): Promise<FormAnswer & { changed: boolean }> {
  return (
    (await operation<FormAnswer & { changed: boolean }>('submitPasswordChange', input, msgCallback)) ?? {
      errors: {},
      changed: false,
    }
  );
}

// The text refusing a picture file the server would refuse, or null.
export const checkPictureFile = (file: { type: string; size: number }) =>
  operation<string>('checkPictureFile', { type: file.type, size: file.size });

// Saves a mind's name once typing has paused for 1000 ms ("skipped" for a
// name shorter than 2 characters, "superseded" when a later name took its
// place).
export async function scheduleKBNameSave(id: string, name: string, msgCallback?: MessageCallback) {
  return (await operation<QuietSaveStatus>('scheduleKBNameSave', { id, name }, msgCallback)) ?? { status: 'failed' };
}

// Saves a mind's public switch after the same 1000 ms pause.
export async function scheduleKBPublicSave(id: string, isPublic: boolean, msgCallback?: MessageCallback) {
  return (
    (await operation<QuietSaveStatus>('scheduleKBPublicSave', { id, public: isPublic }, msgCallback)) ?? {
      status: 'failed',
    }
  );
}

// Deletes a mind and says where the client goes: "/quillarion-onboarding"
// when none is left, the first mind's explorer when the open one (`openId`)
// was deleted, else null.
export async function deleteKBAndRoute(id: string, openId: string | undefined, msgCallback?: MessageCallback) {
  return (
    (await operation<{ deleted: boolean; route: string | null }>(
      'deleteKBAndRoute',
      { id, openId: openId ?? '' },
      msgCallback,
    )) ?? { deleted: false, route: null }
  );
}

// The rename dialog's save: `errors.name` "Name is required" for an empty
// name (nothing sent); `mind` the changed mind, or null when the save failed
// ("Failed to update mind").
export async function renameKB(
  input: { id: string; name: string; thumbnail: string; file?: File | Blob | null },
  msgCallback?: MessageCallback,
): Promise<FormAnswer & { mind: IKnowledgeBase | null }> {
  const { file, ...fields } = input;
  const fallback = { errors: {}, mind: null };
  if (!file)
    return (await operation<FormAnswer & { mind: IKnowledgeBase | null }>('renameKB', fields, msgCallback)) ?? fallback;
  const blobRef = registerBlob(file);
  try {
    const name = 'name' in file && typeof file.name === 'string' ? file.name : 'file';
    return (
      (await operation<FormAnswer & { mind: IKnowledgeBase | null }>(
        'renameKB',
        { ...fields, file: { blobRef, name, type: file.type } },
        msgCallback,
      )) ?? fallback
    );
  } finally {
    releaseBlob(blobRef);
  }
}

// The address others open the public mind `id` at.
export const getShareAddress = (id: string, inShell: boolean) => operation<string>('getShareAddress', { id, inShell });

// The mind switcher's rows, in list order, with the rename rule for `userId`.
export const useMindSwitcherRows = (userId: string | null | undefined) =>
  useSelector<MindSwitcherRow[]>('getMindSwitcherRows', userId ?? '');

// Whether `userId` may rename the mind `kbId` (owner or editor).
export const useCanRenameKB = (kbId: string | null | undefined, userId: string | null | undefined) =>
  useSelector<boolean>('canRenameKB', { kbId: kbId ?? '', userId: userId ?? '' });
