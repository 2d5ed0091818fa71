#pragma once
// The edit menu shown over selected text: a dark bar of items (copy and the owner's own)
// pointing at the selection from above (below when there is no room), one for the app; and
// a loupe that shows the content under a finger magnified above it. Main thread.

#include "platform/kit/views/view.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <vector>

namespace kit {

struct MenuItem
{
    QString title;
    std::function<void()> action;
};

class EditMenu
{
public:
    // An item titled "拷贝" that puts the text on the general pasteboard, then runs `after`.
    static MenuItem copyItem(const QString &text, std::function<void()> after = {});
    // Shows the items pointing at a rectangle of a view; a tap on an item hides the menu and
    // runs its action. A new show replaces the menu shown.
    static void showMenu(const QRectF &targetRect, View *inView, const std::vector<MenuItem> &items,
                         bool animated = true);
    static void hideMenu(bool animated = true);
    static bool isMenuVisible();
    // The bar shown now (tests), or nullptr.
    static View *menuView();
};

// A round loupe laid over a view: it shows that view magnified around the touch point and
// floats above the finger.
class LoupeView : public View
{
public:
    static constexpr double kSize = 120;
    static constexpr double kMagnification = 1.5;
    // Above the finger by this much, so the finger does not hide what it points at.
    static constexpr double kCenterOffsetY = 99.6;

    // The loupe lies on `overlay` and magnifies `source` (often the same view).
    LoupeView(View *source, View *overlay);
    QPointF touchPoint() const { return m_touch; }
    // A point in the overlay's coordinates.
    void setTouchPoint(const QPointF &point);

protected:
    void draw(QPainter &p, const QRectF &rect) override;

private:
    QPointer<View> m_source;
    QPointF m_touch;
};

} // namespace kit
