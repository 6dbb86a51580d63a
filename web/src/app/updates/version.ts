/**
 * The parts of a version the update check compares: every character that is
 * not a digit or a dot removed, split at the dots, each part read as an
 * integer (0 when it is not a number), the first three kept.
 */
export function versionParts(version: string): number[] {
  return version
    .replace(/[^0-9.]/g, '')
    .split('.')
    .slice(0, 3)
    .map((part) => {
      const value = Number.parseInt(part, 10);
      return Number.isNaN(value) ? 0 : value;
    });
}

/** Compares two versions part by part from the left; a missing part is 0. */
export function compareVersions(a: string, b: string): number {
  const left = versionParts(a);
  const right = versionParts(b);
  for (let i = 0; i < 3; i += 1) {
    const x = left[i] ?? 0;
    const y = right[i] ?? 0;
    if (x !== y) return x < y ? -1 : 1;
  }
  return 0;
}

/** Forced: a minimum is given and the current version is below it. */
export function isForcedUpdate(current: string, minimumVersion?: string): boolean {
  return Boolean(minimumVersion) && compareVersions(current, minimumVersion as string) < 0;
}

/** Optional: the current version is below the newest. */
export function isOptionalUpdate(current: string, latest: string): boolean {
  return compareVersions(current, latest) < 0;
}
