import { afterEach, describe, expect, it } from 'vitest';
import { detectLanguage, initLanguageDetection, LANGUAGE_STORAGE_KEY, type LanguageSources } from './languageDetection';

const none: LanguageSources = {
  search: '',
  cookie: '',
  localStorageValue: null,
  sessionStorageValue: null,
  navigatorLanguages: [],
  htmlLang: null,
};

describe('detectLanguage', () => {
  // Each row enables sources from a later place in the order and checks that
  // the earliest one naming an enabled language wins.
  const cases: Array<[string, Partial<LanguageSources>, string]> = [
    ['no source gives the fallback', {}, 'en'],
    [
      'query key beats every other source',
      {
        search: '?lng=nl',
        cookie: 'i18next=es',
        localStorageValue: 'id',
        sessionStorageValue: 'es',
        navigatorLanguages: ['es'],
        htmlLang: 'id',
      },
      'nl',
    ],
    [
      'cookie beats local storage',
      { cookie: 'theme=dark; i18next=es', localStorageValue: 'id', sessionStorageValue: 'nl' },
      'es',
    ],
    [
      'local storage beats session storage',
      { localStorageValue: 'id', sessionStorageValue: 'nl', navigatorLanguages: ['es'] },
      'id',
    ],
    [
      'session storage beats the browser list',
      { sessionStorageValue: 'nl', navigatorLanguages: ['es'], htmlLang: 'id' },
      'nl',
    ],
    ['browser list beats the page language', { navigatorLanguages: ['es'], htmlLang: 'nl' }, 'es'],
    ['page language is the last source', { htmlLang: 'id' }, 'id'],
    [
      'a source naming a language that is not enabled is passed over',
      { search: '?lng=fr', cookie: 'i18next=de', navigatorLanguages: ['fr-FR', 'nl-BE'] },
      'nl',
    ],
    ['a regional code counts as its language', { navigatorLanguages: ['es-MX'] }, 'es'],
    ['case and underscores do not matter', { localStorageValue: 'ID_id' }, 'id'],
    ['an empty query key is passed over', { search: '?lng=&x=1', htmlLang: 'nl' }, 'nl'],
    ['a cookie of another name is not read', { cookie: 'lng=es; i18nextLng=es' }, 'en'],
    ['an encoded cookie value is decoded', { cookie: 'i18next=es%2DAR' }, 'es'],
    [
      'nothing enabled anywhere gives the fallback',
      { search: 'lng=fr', navigatorLanguages: ['de-DE', 'pt'], htmlLang: 'ja' },
      'en',
    ],
  ];

  it.each(cases)('%s', (_name, sources, expected) => {
    expect(detectLanguage({ ...none, ...sources })).toBe(expected);
  });
});

describe('initLanguageDetection', () => {
  afterEach(() => {
    localStorage.clear();
    sessionStorage.clear();
    window.history.replaceState(null, '', '/');
  });

  it('reads the query of the page and remembers the result in local storage', () => {
    window.history.replaceState(null, '', '/x/library?lng=nl');
    expect(initLanguageDetection(window)).toBe('nl');
    expect(localStorage.getItem(LANGUAGE_STORAGE_KEY)).toBe('nl');
  });

  it('keeps a language already remembered', () => {
    localStorage.setItem(LANGUAGE_STORAGE_KEY, 'es');
    expect(initLanguageDetection(window)).toBe('es');
    expect(localStorage.getItem(LANGUAGE_STORAGE_KEY)).toBe('es');
  });
});
