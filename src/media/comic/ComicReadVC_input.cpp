// The comic reader's tap zones, as the text reader has them (its keys and wheel are the
// common reader's).

#include "media/comic/ComicReadVC.h"

#include "platform/foundation/user_defaults.h"
#include "platform/kit/controls/gesture.h"
#include "reader/containers/ReadPageContainerProtocol.h"
#include "reader/controllers/ReaderServices.h"
#include "reader/controllers/TextReadVC2.h"

void ComicReadVC::onTapGestureEvent(kit::GestureRecognizer *tap)
{
    if (!toolBarHidden()) {
        hideToolBar();
        return;
    }
    // The zones the person laid out for reading, the text reader's.
    const std::vector<int> types = TextReadVC2::zoomTypesFromSetting(
        ReaderServices::current().defaults->string(QStringLiteral("tr_touchZoomType")));
    const QSizeF size = view()->bounds().size();
    QPointF at = tap->locationInView(view());
    if (reversed()) at.setX(size.width() - at.x());
    const int zone = TextReadVC2::zoneAt(TextReadVC2::zoomRectsBySize(size), at);
    if (zone < 0 || size_t(zone) >= types.size()) return;
    switch (types[size_t(zone)]) {
    case TextReadVC2::ZoneMenu:
        changeToolBar();
        break;
    case TextReadVC2::ZonePrevious:
        turnPage(false);
        break;
    case TextReadVC2::ZoneNext:
        turnPage(true);
        break;
    default:
        break;
    }
}
