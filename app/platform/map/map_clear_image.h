// The pictures a map draws once and then copies (line blocks, marker sheets) start clear.
#pragma once

#include <QImage>

// A clear premultiplied image of `width` by `height` device pixels. Clear is all zero bits, so
// its memory comes zeroed from the allocator rather than being written over once to clear it:
// a large picture is fresh memory, each page of which costs a fault when first written, and the
// rows that nothing is drawn in are then not written at all.
QImage clearMapImage(int width, int height);
