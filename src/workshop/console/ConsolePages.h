#pragma once
// The frame the console screens give a page: the whole view below a translucent navigation
// bar, so no text starts under the bar.

#include <QRectF>

namespace kit {
class ViewController;
}

namespace workshop {

QRectF pageFrame(kit::ViewController *screen);

} // namespace workshop
