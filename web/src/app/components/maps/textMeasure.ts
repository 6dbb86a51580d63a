// Text widths for map labels, measured on an off-screen canvas in the maps'
// typeface at 16 px and cached per string. A width at another size is this
// one scaled: text grows linearly with its font size.
export const LABEL_FONT_FAMILY = 'Inter, sans-serif';
export const LABEL_FONT_WEIGHT = 500;
const FONT_16 = `${LABEL_FONT_WEIGHT} 16px ${LABEL_FONT_FAMILY}`;

type Context2D = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

let context: Context2D | null | undefined;
const widths = new Map<string, number>();

function measuringContext(): Context2D | null {
  if (context !== undefined) return context;
  try {
    if (typeof OffscreenCanvas !== 'undefined') {
      context = new OffscreenCanvas(1, 1).getContext('2d');
    } else if (typeof document !== 'undefined') {
      context = document.createElement('canvas').getContext('2d');
    } else {
      context = null;
    }
  } catch {
    context = null;
  }
  if (context) context.font = FONT_16;
  return context;
}

/** The width of `text` in the label font at 16 px. */
export function measureText16(text: string): number {
  const cached = widths.get(text);
  if (cached !== undefined) return cached;
  const ctx = measuringContext();
  // Without a canvas (a test DOM), an average glyph width stands in.
  const width = ctx ? ctx.measureText(text).width : text.length * 0.55 * 16;
  widths.set(text, width);
  return width;
}

let fontsReady: Promise<void> | null = null;

/**
 * Resolves once the label font has loaded, so that nothing is measured in a
 * fallback face. Widths measured before are forgotten.
 */
export function labelFontReady(): Promise<void> {
  if (!fontsReady) {
    const fonts = typeof document !== 'undefined' ? document.fonts : undefined;
    fontsReady = fonts
      ? fonts
          .load(FONT_16)
          .then(() => fonts.ready)
          .then(() => {
            widths.clear();
            if (context) context.font = FONT_16;
          })
          .catch(() => undefined)
      : Promise.resolve();
  }
  return fontsReady;
}
