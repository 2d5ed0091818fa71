#pragma once
// The tap-zone overlay of the text reader: the nine zones of the page in the colour of
// their function (nothing, menu, previous page, next page) with its name. Tapping a zone
// offers the four functions and "保存并退出"; a change goes into the reader's own zone array
// at once, saving writes the layout ("tr_touchZoomType", the nine types joined by "_") and
// closes the overlay, and is refused while no zone opens the menu. On the desktop a caption
// says how to leave: Escape or a click on the caption saves and closes as "保存并退出" does.
//
// Main thread only.

#include "platform/kit/views/view.h"

#include <QStringList>

#include <vector>

namespace fnd {
class UserDefaults;
}
namespace kit {
class Button;
}

namespace readerui {

class BookTutorialView : public kit::View
{
public:
    enum ZoneType { ZoneNone = 0, ZoneMenu = 1, ZonePrevious = 2, ZoneNext = 3 };
    static constexpr int kSaveChoice = 4;
    static const QString kDefaultLayout; // "2_2_3_2_1_3_3_3_3"

    // The reader's reading of a stored layout (TextReadVC2): nine codes 0 to 3 joined by "_"
    // with at least one menu zone; anything else gives the default layout.
    static std::vector<int> zoomTypesFromSetting(const QString &stored);
    static QString layoutString(const std::vector<int> &types);
    // The nine zone frames of a reader of this size, in zone order (left column top to
    // bottom, then the middle and right columns).
    static std::vector<QRectF> zoomRects(const QSizeF &size);

    // types and rects are the reader's; both must outlive the overlay.
    BookTutorialView(std::vector<int> *types, const std::vector<QRectF> *rects,
                     fnd::UserDefaults &defaults, bool popGestureHint);

    static QStringList arrZoomTypeTitle();
    static QColor zoomTypeColor(int type);
    kit::Button *zoneButton(int zone) const;

    // The tap on a zone: the action sheet of choices.
    void onTutorialBtnEvent(kit::Button *button);
    // A choice of the sheet (0 to 3 a function, 4 save and close) for the zone.
    void applyChoice(int zone, int choice);
    // Saves and closes, as "保存并退出" does (Escape, a click on the caption).
    void leave();
    kit::Button *captionButton() const { return m_caption; }

protected:
    // Escape on the reader under the guide leaves the guide (the reader would show its bars).
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void styleZone(kit::Button *button, int type);

    std::vector<int> *m_arrZoomType;
    const std::vector<QRectF> *m_arrZoomRect;
    fnd::UserDefaults &m_defaults;
    std::vector<kit::Button *> m_buttons; // zone order (zone 0's tag is the default tag)
    kit::Button *m_caption = nullptr;
    bool m_watching = false;
};

} // namespace readerui
