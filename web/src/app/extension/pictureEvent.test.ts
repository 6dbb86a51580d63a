import { describe, expect, it } from 'vitest';
import { MAX_PICTURE_BYTES, MAX_TITLE_LENGTH, readPictureEvent } from './pictureEvent';

const jpeg = Buffer.from([0xff, 0xd8, 0xff, 0xe0, 1, 2, 3]).toString('base64');

describe('readPictureEvent', () => {
  it('wraps any picture as image.png of type image/png, named after the title', async () => {
    const picture = readPictureEvent({ title: 'A photo', imageBase64: jpeg });
    expect(picture?.name).toBe('A photo');
    expect(picture?.file.name).toBe('image.png');
    expect(picture?.file.type).toBe('image/png');
    expect(new Uint8Array(await picture!.file.arrayBuffer())[0]).toBe(0xff);
  });

  const refused: Array<[string, unknown]> = [
    ['no payload', undefined],
    ['a text', 'x'],
    ['no title', { imageBase64: jpeg }],
    ['a title too long', { title: 'x'.repeat(MAX_TITLE_LENGTH + 1), imageBase64: jpeg }],
    ['no picture', { title: 't' }],
    ['text that is not Base64', { title: 't', imageBase64: 'not base64!' }],
    ['a data address', { title: 't', imageBase64: `data:image/jpeg;base64,${jpeg}` }],
    ['an empty picture', { title: 't', imageBase64: '' }],
    ['a picture over 10 MiB', { title: 't', imageBase64: Buffer.alloc(MAX_PICTURE_BYTES + 1).toString('base64') }],
  ];
  it.each(refused)('ignores %s', (_name, payload) => {
    expect(readPictureEvent(payload)).toBeNull();
  });

  it('takes a picture of exactly 10 MiB', () => {
    expect(
      readPictureEvent({ title: 't', imageBase64: Buffer.alloc(MAX_PICTURE_BYTES, 1).toString('base64') }),
    ).not.toBeNull();
  });
});
