#pragma once
// A pop-over menu: a dark rounded list of titles (each with an optional icon) with an arrow,
// anchored under (or, without room, over) a view or a bar item's view. It is as wide as asked
// or as its longest title needs, whichever is more, within the window. Choosing a row, or a
// tap anywhere else, closes it. Main thread.

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QStringList>

#include <functional>
#include <vector>

namespace kit {

class View;

struct PopoverMenuConfig
{
    // The least width.
    double menuWidth = 120;
    double rowHeight = 44;
    QColor backgroundColor{44, 44, 46, 240};
    QColor textColor{255, 255, 255};
    QColor separatorColor{255, 255, 255, 50};
    // Drawn round the panel when valid.
    QColor borderColor;
    bool centredText = false;
    // How far the lines between rows stay from the panel's sides.
    double separatorInset = 10;
};

class PopoverMenu
{
public:
    // Shows the menu at a view; `done` gets the row chosen, `dismissed` runs when a tap
    // outside closed it. Answers the menu's view (it deletes itself when closed).
    static View *showForSender(View *sender, const QStringList &titles,
                               const std::vector<QImage> &images,
                               std::function<void(int index)> done,
                               std::function<void()> dismissed = {},
                               const PopoverMenuConfig &config = {});
    // The menu shown now, if any.
    static View *current();
    static void dismiss();
};

} // namespace kit
