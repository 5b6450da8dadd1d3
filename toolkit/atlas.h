// Text from a glyph atlas: each string drawn as one batch of textured quads, pixel for
// pixel what muiDrawString's glBitmap path draws, with that path as its fallback.
#pragma once

// Draws text in font at the current raster position as the glBitmap path would: the
// same pixels in the raster colour, within the same clip, the raster position moved on
// by the same widths, nothing drawn or moved while the raster position is invalid. The
// font's atlas is built on first use from what muiDrawString(character, style) draws,
// one atlas per window and font. False, with nothing done, when the atlas cannot serve
// (it could not be built, the GL state is one it does not reproduce, or the test-only
// switch TAVORA_TEXT_PATH=bitmap is set); the caller then draws the text itself.
// While an atlas is being built it answers false, so muiDrawString draws with glBitmap.
bool muiAtlasDrawString(void* font, int style, const char* text);

struct MuiBatchTexture;
// The Helvetica atlas of the current window as a batch's run draws it, built if need be,
// so that a frame's solid shapes start in the run its text will join. False when no
// atlas serves (see muiAtlasDrawString).
bool muiAtlasSolidTexture(MuiBatchTexture* texture);
