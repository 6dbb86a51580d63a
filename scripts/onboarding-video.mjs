// Records SVG frames as a looping WebM in the page: each frame drawn on a
// white canvas at 30 frames a second while a MediaRecorder films it. Shared
// by the scripts that draw the onboarding media.
export async function recordWebm(page, markups, width, height) {
  const base64 = await page.evaluate(
    async ({ list, width, height }) => {
      const canvas = document.createElement("canvas");
      canvas.width = width;
      canvas.height = height;
      const ctx = canvas.getContext("2d");
      const images = await Promise.all(
        list.map(async (markup) => {
          const img = new Image();
          img.src = `data:image/svg+xml,${encodeURIComponent(markup)}`;
          await img.decode();
          return img;
        }),
      );
      const draw = (img) => {
        ctx.fillStyle = "#ffffff";
        ctx.fillRect(0, 0, canvas.width, canvas.height);
        ctx.drawImage(img, 0, 0, canvas.width, canvas.height);
      };
      draw(images[0]);
      const recorder = new MediaRecorder(canvas.captureStream(30), {
        mimeType: "video/webm;codecs=vp8",
        videoBitsPerSecond: 600_000,
      });
      const chunks = [];
      recorder.ondataavailable = (e) => chunks.push(e.data);
      const stopped = new Promise((resolve) => (recorder.onstop = resolve));
      recorder.start();
      for (const img of images) {
        draw(img);
        await new Promise((resolve) => setTimeout(resolve, 1000 / 30));
      }
      recorder.stop();
      await stopped;
      const bytes = new Uint8Array(
        await new Blob(chunks, { type: "video/webm" }).arrayBuffer(),
      );
      let text = "";
      for (const b of bytes) text += String.fromCharCode(b);
      return btoa(text);
    },
    { list: markups, width, height },
  );
  return Buffer.from(base64, "base64");
}
