import { describe, expect, it } from 'vitest';
import { classifyRefererUrl, ownHosts, type RefererTarget } from './refererUrl';

const hosts = ['corvexa.app', 'www.corvexa.app'];
const home: RefererTarget = { kind: 'home', path: '/' };
const client = (path: string): RefererTarget => ({ kind: 'client', path });
const external = (url: string): RefererTarget => ({ kind: 'external', url });

describe('classifyRefererUrl', () => {
  const cases: Array<[string | null, RefererTarget]> = [
    [null, home],
    ['', home],
    // paths of this client
    ['/auth/extension-success', client('/auth/extension-success')],
    ['/auth?callback=extension-login&pub=k', client('/auth?callback=extension-login&pub=k')],
    ['/x/library#top', client('/x/library#top')],
    ['/', client('/')],
    // paths that name another host
    ['//evil.example/x', home],
    ['/\\evil.example/x', home],
    ['/\t/evil.example', home],
    ['/\n/evil.example', home],
    ['/..//evil.example', home],
    ['/.//evil.example', home],
    ['/a/..//evil.example', home],
    ['/%2e%2e//evil.example', home],
    // addresses that would run code or read local files
    ['javascript:alert(document.domain)', home],
    ['JavaScript:alert(1)', home],
    [' javascript:alert(1)', home],
    ['data:text/html,<script>alert(1)</script>', home],
    ['file:///etc/passwd', home],
    ['vbscript:msgbox', home],
    // full addresses: only https on an own host
    ['https://corvexa.app/welcome?x=1', external('https://corvexa.app/welcome?x=1')],
    ['https://WWW.Corvexa.App/', external('https://www.corvexa.app/')],
    ['http://corvexa.app/welcome', home],
    ['https://evil.example/', home],
    ['https://corvexa.app.evil.example/', home],
    ['https://evilcorvexa.app/', home],
    ['https://corvexa.app@evil.example/', home],
    ['https://user:pw@corvexa.app/', home],
    ['https://corvexa.app:8443/', home],
    ['corvexa.app/welcome', home],
    ['auth', home],
  ];

  it.each(cases)('%j leads to %j', (value, expected) => {
    expect(classifyRefererUrl(value, hosts)).toEqual(expected);
  });

  it('follows no full address when no own host is configured', () => {
    expect(classifyRefererUrl('https://corvexa.app/', [])).toEqual(home);
  });
});

describe('ownHosts', () => {
  it.each<[unknown, string[]]>([
    [undefined, []],
    ['', []],
    ['corvexa.app', ['corvexa.app']],
    [' Corvexa.App , www.corvexa.app,,', ['corvexa.app', 'www.corvexa.app']],
    [true, []],
  ])('reads %j as %j', (value, expected) => {
    expect(ownHosts({ VITE_OWN_HOSTS: value })).toEqual(expected);
  });
});
