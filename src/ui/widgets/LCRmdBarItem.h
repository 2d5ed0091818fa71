#pragma once
// Navigation bar items and buttons that the remote configuration adds to a screen, each
// described by an action item ("cf_title", "cf_icon", "UIBarButtonSystemItem",
// "UIBarButtonItemStyle", "cf_hideWhenDisble" ...). A control exists only while the
// action-item engine accepts the item for this target, device and moment; a tap hands
// the item back to the engine. Targets are weak: the control never keeps a screen alive.
//
// Main thread only.

#include "platform/foundation/value.h"
#include "platform/kit/controls/controls.h"

#include <QPointer>

namespace kit {
class BarButtonItem;
}

// The state behind one configured bar item; the bar item's action owns it.
class LCRmdBarItem
{
public:
    // A new bar item (owned by the caller until shown), or nullptr when the engine does not
    // accept the item for this target now.
    static kit::BarButtonItem *barItemWithRmdInfo(const fnd::Value &rmdInfo, QObject *rmdTarget);

    // Runs the item; an item with "cf_hideWhenDisble" that no longer applies disables the
    // bar item.
    void onBtnEvent(kit::BarButtonItem *item);

    fnd::Value rmdInfo() const { return m_rmdInfo; }
    QObject *rmdTarget() const { return m_rmdTarget; }

private:
    LCRmdBarItem(const fnd::Value &info, QObject *target) : m_rmdInfo(info), m_rmdTarget(target) {}
    fnd::Value m_rmdInfo;
    QPointer<QObject> m_rmdTarget;
};

class LCRmdButton : public kit::Button
{
public:
    // A new button, or nullptr when the engine does not accept the item for this target
    // now. With addLocalTarget a tap runs the item; without, the caller wires the button.
    static LCRmdButton *buttonWithType(kit::Button::Type type, const QRectF &frame,
                                       const fnd::Value &rmdInfo, QObject *rmdTarget,
                                       bool addLocalTarget);

    // Runs the item; an item with "cf_hideWhenDisble" that no longer applies hides the button.
    void onBtnEvent();

    fnd::Value rmdInfo() const { return m_rmdInfo; }
    void setRmdInfo(const fnd::Value &info) { m_rmdInfo = info; }
    QObject *rmdTarget() const { return m_rmdTarget; }
    void setRmdTarget(QObject *target) { m_rmdTarget = target; }

private:
    explicit LCRmdButton(kit::Button::Type type) : kit::Button(type) {}
    fnd::Value m_rmdInfo;
    QPointer<QObject> m_rmdTarget;
};
