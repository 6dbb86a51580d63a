// The maps' own colours. The colour names' shades come from the engine's
// vocabulary (colorShade in the facade): `light` fills, `normal` draws lines
// and rings, `dark` draws icons and text on `light`.

/** The neutral greys of the maps' own shapes. */
export const neutrals = { light: '#f4f4f5', 'light-hover': '#efeff1' } as const;
export const black = '#060a22';
export const offWhite = '#f9fafe';
export const orbitStroke = '#FAFAFB';
