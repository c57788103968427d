#pragma once

class QFrame;

// Keeps every edge of `frame`'s frame (a list's, say) on screen at a fractional scale factor,
// where the style's one-pixel lines fall between device pixels and a child that fills its
// background (a list's viewport) covers those that land on its pixels. A child widget over the
// whole frame, which lets the mouse through, draws the style's frame again at scale 1 and scaled
// up without smoothing: each device pixel takes the colour of the pixel its centre falls on, so
// an edge keeps at least one device pixel. At a whole scale factor it draws nothing.
void KeepFrameWhole(QFrame* frame);
