// The update manifest, read by the engine. The manifest is a bare JSON
// document, read without tokens; a failure reaches no other screen (no
// connection-lost or not-found page), only the caller's report callback.
import { operation, type MessageCallback } from './core';

/** The update manifest as the server gives it. */
export interface VersionInfo {
  version: string;
  notes?: string;
  pub_date: string;
  platforms: Record<string, { signature: string; url: string }>;
  minimumVersion?: string;
}

// The manifest, or null; the report says why ("HTTP error! status: 503").
export const getAppVersions = (msgCallback?: MessageCallback) =>
  operation<VersionInfo>('getAppVersions', undefined, msgCallback);
