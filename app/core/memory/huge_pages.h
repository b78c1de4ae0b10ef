// Long buffers mapped on huge-page boundaries with huge pages asked for.
//
// A buffer of megabytes the process has not touched yet costs a page fault for every 4 KiB on
// its first write (about 12 us each on a virtual machine, tens of milliseconds for a window's
// picture). In huge pages the same buffer is a handful of faults, but only where it covers
// whole huge pages: malloc maps a long buffer wherever it likes, and the part before the first
// huge-page boundary stays in small pages. Where the system has no huge page to give, the
// buffer is still mapped and simply faults in small pages.
#pragma once

#include <cstddef>

class QImage;
class QSize;

namespace Memory {

// `bytes` (whole pages, see wholePages) mapped from a huge-page boundary with huge pages asked
// for; null where that cannot be done (the caller's own allocation then serves).
void *mapOnHugePages(size_t bytes);
void unmapPages(void *start, size_t bytes);
// `bytes` rounded up to whole small pages.
size_t wholePages(size_t bytes);
// `bytes` rounded up to whole huge pages (whole small pages where there are none).
size_t wholeHugePages(size_t bytes);

// An opaque picture of `pixels` (32 bits a pixel, not filled) in memory mapped as above, let go
// of with its last copy; a picture of the usual allocation where the mapping cannot be made.
QImage opaqueImageOnHugePages(const QSize &pixels);

} // namespace Memory
