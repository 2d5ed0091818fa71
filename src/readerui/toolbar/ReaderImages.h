#pragma once
// The reader chrome's images, by the names the bars use ("back", "back_hl", "mulu",
// "slider_btn", "line", ...). A file of that name under "dir_res/dir_readview/" in the
// bundle wins; otherwise the image is drawn here, from the icon font or with plain shapes,
// so that every control shows real artwork. "_hl" names give the highlighted look.
//
// Main thread only.

#include <QImage>
#include <QString>

namespace readerui {

QImage readerImage(const QString &name);

} // namespace readerui
