// The time stamp of a window's first painting, for the start-up benchmark. Off unless the
// environment variable VARKO_PAINT_STAMP names a file; then the first window given here writes
// into that file, once, the monotonic clock's time (nanoseconds) when it has been painted.
// Nothing else is written anywhere.
#pragma once

class QWidget;

namespace varko {

void stampFirstPaint(QWidget* window);

} // namespace varko
