/**
 * Detection of the user's language.
 *
 * The text catalogue holds no translations, so the detected language changes
 * no text; it is detected and remembered so that the choice survives until
 * translations exist. Sources are read in a fixed order and the first one that
 * names an enabled language wins; a regional code counts as its language
 * ("es-MX" is "es").
 */

export const ENABLED_LANGUAGES = ['en', 'es', 'id', 'nl'] as const;
export type Language = (typeof ENABLED_LANGUAGES)[number];
export const FALLBACK_LANGUAGE: Language = 'en';

/** Query key, cookie and storage item names read by the detection. */
export const LANGUAGE_QUERY_KEY = 'lng';
export const LANGUAGE_COOKIE = 'i18next';
export const LANGUAGE_STORAGE_KEY = 'i18nextLng';

/** Everything the detection reads, in the order it is consulted. */
export interface LanguageSources {
  /** The address's query, with or without the leading "?". */
  search: string;
  /** The page's cookie string ("a=1; b=2"). */
  cookie: string;
  localStorageValue: string | null;
  sessionStorageValue: string | null;
  /** The browser's preferred languages, most preferred first. */
  navigatorLanguages: readonly string[];
  /** The `lang` attribute of the page's root element. */
  htmlLang: string | null;
}

/** The enabled language a code names, or null when it names none. */
export function matchLanguage(code: string | null | undefined): Language | null {
  if (!code) return null;
  const normalised = code.trim().replace(/_/g, '-').toLowerCase();
  if (!normalised) return null;
  const primary = normalised.split('-')[0];
  for (const candidate of [normalised, primary]) {
    const found = ENABLED_LANGUAGES.find((language) => language === candidate);
    if (found) return found;
  }
  return null;
}

function readCookie(cookie: string, name: string): string | null {
  for (const part of cookie.split(';')) {
    const separator = part.indexOf('=');
    if (separator < 0) continue;
    if (part.slice(0, separator).trim() !== name) continue;
    const raw = part.slice(separator + 1).trim();
    try {
      return decodeURIComponent(raw);
    } catch {
      return raw;
    }
  }
  return null;
}

/** The candidate codes of every source, in the order of detection. */
export function languageCandidates(sources: LanguageSources): Array<string | null> {
  return [
    new URLSearchParams(sources.search).get(LANGUAGE_QUERY_KEY),
    readCookie(sources.cookie, LANGUAGE_COOKIE),
    sources.localStorageValue,
    sources.sessionStorageValue,
    ...sources.navigatorLanguages,
    sources.htmlLang,
  ];
}

/** The first enabled language among the sources, or the fallback. */
export function detectLanguage(sources: LanguageSources): Language {
  for (const candidate of languageCandidates(sources)) {
    const language = matchLanguage(candidate);
    if (language) return language;
  }
  return FALLBACK_LANGUAGE;
}

// Storage may be missing or refuse access (for example in a sandboxed frame);
// detection then goes on without it.
function storageOf(win: Window, which: 'localStorage' | 'sessionStorage'): Storage | null {
  try {
    return win[which] ?? null;
  } catch {
    return null;
  }
}

function readItem(storage: Storage | null, key: string): string | null {
  try {
    return storage ? storage.getItem(key) : null;
  } catch {
    return null;
  }
}

/** Reads the sources of a browser window. */
export function languageSourcesOf(win: Window): LanguageSources {
  const { navigator, document } = win;
  const navigatorLanguages = navigator.languages?.length
    ? navigator.languages
    : navigator.language
      ? [navigator.language]
      : [];
  return {
    search: win.location.search,
    cookie: document.cookie,
    localStorageValue: readItem(storageOf(win, 'localStorage'), LANGUAGE_STORAGE_KEY),
    sessionStorageValue: readItem(storageOf(win, 'sessionStorage'), LANGUAGE_STORAGE_KEY),
    navigatorLanguages,
    htmlLang: document.documentElement.getAttribute('lang'),
  };
}

/**
 * Detects the language of the page in `win` and remembers it in local
 * storage. Returns the detected language.
 */
export function initLanguageDetection(win: Window = window): Language {
  const language = detectLanguage(languageSourcesOf(win));
  try {
    storageOf(win, 'localStorage')?.setItem(LANGUAGE_STORAGE_KEY, language);
  } catch {
    // A full or refused storage only loses the remembered choice.
  }
  return language;
}
