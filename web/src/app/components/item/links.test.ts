import { describe, expect, it } from 'vitest';
import { inPlacePath, isOpenableUrl, siteIconOf, socialEmbedOf, socialServiceOf, videoPlayerOf } from './links';

describe('links inside items', () => {
  it('embeds a post only from the checked parts of its address', () => {
    const cases: [string, string | null][] = [
      ['https://www.instagram.com/p/Cx_1-ab/', 'https://www.instagram.com/p/Cx_1-ab/embed'],
      ['https://instagram.com/reel/AbC/?igsh=1', 'https://www.instagram.com/p/AbC/embed'],
      ['https://x.com/someone/status/1234567890', 'https://platform.twitter.com/embed/Tweet.html?id=1234567890'],
      ['https://twitter.com/a/status/12"onload="x', null],
      ['https://www.pinterest.com/pin/998877/', 'https://assets.pinterest.com/ext/embed.html?id=998877'],
      ['https://www.tiktok.com/@a/video/7211', 'https://www.tiktok.com/embed/v2/7211'],
      [
        'https://www.linkedin.com/feed/update/urn:li:activity:42/',
        'https://www.linkedin.com/embed/feed/update/urn:li:activity:42',
      ],
      [
        'https://www.linkedin.com/posts/jo_topic-activity-77-AbCd',
        'https://www.linkedin.com/embed/feed/update/urn:li:activity:77',
      ],
      ['https://youtu.be/dQw4w9WgXcQ', 'https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ'],
      ['https://evil.test/p/Cx1/?u=instagram.com', null],
      ['https://www.instagram.com/someone/', null],
      ['https://pin.it/abc', null],
      ['javascript:alert(1)//x.com/a/status/1', null],
    ];
    for (const [url, src] of cases) expect(socialEmbedOf(url)?.src ?? null, url).toBe(src);
  });

  it('opens the library, explorer and assistant of the own origin or product address in place', () => {
    const origin = 'http://127.0.0.1:8080';
    const product = 'https://app.example';
    const cases: [string, string | null][] = [
      ['http://127.0.0.1:8080/explorer', '/m1/explorer'],
      ['http://127.0.0.1:8080/library/', '/m1/library'],
      ['https://app.example/quillarion', '/m1/quillarion'],
      ['https://app.example/settings', null],
      ['http://127.0.0.1:8080/explorer/x', null],
      ['https://evil.example/http://127.0.0.1:8080/explorer', null],
      ['https://other.example/explorer', null],
    ];
    for (const [url, path] of cases) expect(inPlacePath(url, 'm1', origin, product), url).toBe(path);
  });

  it('lets only web and mail addresses open', () => {
    expect(['https://a.test', 'http://a.test/x', 'mailto:a@b.test'].every(isOpenableUrl)).toBe(true);
    expect(['javascript:alert(1)', 'file:///etc/passwd', 'data:text/html,x', 'nonsense'].some(isOpenableUrl)).toBe(
      false,
    );
  });

  it('recognises social posts by their host, not by a text in the address', () => {
    expect(socialServiceOf('https://www.instagram.com/p/abc/')).toBe('instagram');
    expect(socialServiceOf('https://twitter.com/a/status/1')).toBe('x');
    expect(socialServiceOf('https://youtu.be/dQw4w9WgXcQ')).toBe('youtube');
    expect(socialServiceOf('https://evil.example/?x=instagram.com')).toBeNull();
    expect(socialServiceOf('https://notinstagram.com/p/abc')).toBeNull();
  });

  it('frames only a well-formed video id of YouTube or Vimeo', () => {
    const cases: [string, string | null][] = [
      ['https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=3', 'https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ'],
      ['https://youtu.be/dQw4w9WgXcQ', 'https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ'],
      ['https://youtube.com/shorts/dQw4w9WgXcQ', 'https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ'],
      ['https://vimeo.com/76979871', 'https://player.vimeo.com/video/76979871'],
      ['https://www.youtube.com/watch?v=bad"><script>', null],
      ['https://evil.example/watch?v=dQw4w9WgXcQ&youtube.com', null],
      ['https://example.com/', null],
    ];
    for (const [url, player] of cases) expect(videoPlayerOf(url), url).toBe(player);
  });

  it('takes the first picture favicon, absolute against the page origin', () => {
    expect(siteIconOf([{ href: '/a.svg' }, { href: '/f.png' }], 'https://s.test/page/x')).toBe('https://s.test/f.png');
    expect(siteIconOf([{ href: 'javascript:x.png' }], 'https://s.test/')).toBeNull();
    expect(siteIconOf(undefined, 'https://s.test/')).toBeNull();
  });
});
