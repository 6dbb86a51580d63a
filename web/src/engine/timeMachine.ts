// The migration pages and the onboarding checklist, popovers and banner:
// typed wrappers over the engine's rules (time_machine_flow.h). The pages
// call these and draw what the selectors give.
import { operation, useSelector, type MessageCallback } from './core';

export interface RouteResult {
  route?: string | null;
  error?: string;
  checkFailed?: boolean;
}

export type TransferCheck = 'idle' | 'polling' | 'failed' | 'done';

export interface DomainSelection {
  allSelected: boolean;
  selectedCount: number;
  canContinue: boolean;
}

export interface ChecklistStep {
  id: string;
  key: string;
  title: string;
  icon: string;
  isCompleted: boolean;
  hasAction: boolean;
}

export interface Checklist {
  visible: boolean;
  progress: number;
  count: number;
  steps: ChecklistStep[];
}

export type ChecklistAction =
  { navigate: string; followUp?: boolean } | { query: Record<string, string> } | { openLink: string };

/** The options page's "Continue" (combined or separate). */
export const chooseConvertOption = (merge: boolean, msgCallback?: MessageCallback) =>
  operation<RouteResult>('chooseConvertOption', { merge }, msgCallback);

/** "Select all": every domain, or none when all are selected. */
export const toggleSelectAllDomains = () => operation<string[]>('toggleSelectAllDomains');

/** The naming page's "Save": a combined transfer of the selected domains. */
export const saveMindAndTransfer = (name: string, thumbnail: string, msgCallback?: MessageCallback) =>
  operation<RouteResult>('saveMindAndTransfer', { name, thumbnail }, msgCallback);

/** Follows the stored jobs until all have ended (or a check fails). */
export const watchTransfer = () => operation<RouteResult>('watchTransfer');

/** "Go to Corvexa": completes the first-mind step; gives where to reload. */
export const finishMigration = () => operation<{ reload: string }>('finishMigration');

export const runChecklistAction = (key: string, slug: string, extensionUrl: string) =>
  operation<ChecklistAction>('runChecklistAction', { key, slug, extensionUrl });

/** The second half of an action that opens a dialog after navigating. */
export const checklistFollowUp = (key: string) =>
  operation<{ query: Record<string, string> }>('checklistFollowUp', { key });

export const useTransferProgress = (): number => useSelector<number>('getTransferProgress');
export const useTransferCheck = (): TransferCheck => useSelector<TransferCheck>('getTransferCheck');
export const useDomainSelection = (): DomainSelection => useSelector<DomainSelection>('getDomainSelection');
export const useMindNameError = (name: string): string | null => useSelector<string | null>('getMindNameError', name);
export const useChecklist = (): Checklist => useSelector<Checklist>('getChecklist');
export const useOnboardingStepOpen = (key: string): boolean => useSelector<boolean>('isOnboardingStepOpen', key);
export const useIntroVideo = (): string => useSelector<string>('getIntroVideo');
