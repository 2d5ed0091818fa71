#pragma once
// The filter bar button: a navigation bar item that holds the filter groups and the current
// choice. With one group its title is the chosen word and a tap opens a choice sheet; with
// more it reads "筛选" and a tap opens a pop-over filter panel (a pop-over on phones too).
//
// The bar item itself belongs to the navigation item that shows it; this object lives with
// the screen that made it (its QObject parent), which keeps the item on its bar as long.
// The filter delegate must be a view controller: it presents the sheet or the pop-over.
//
// Main thread only.

#include "ui/widgets/LCFilterView.h"

#include <QObject>
#include <QPointer>

namespace kit {
class BarButtonItem;
class ViewController;
} // namespace kit
class LCFilterPannel;

class LCFilterBarBtn : public QObject, public LCFilterView, public LCFilterViewDelegate
{
public:
    // A bar item without title holding the groups; the item's action is onBtnEvent().
    static LCFilterBarBtn *create(const fnd::Array &groups, QObject *owner);
    ~LCFilterBarBtn() override;

    // The item to put on a bar (taken over by the navigation item).
    kit::BarButtonItem *barButtonItem() const { return m_item; }
    QString title() const;

    void onBtnEvent();
    void setArrFilterModel(const fnd::Array &groups) override;
    void setDicUsingValue(const fnd::Dict &choice) override;
    void resetTitle();
    void onFilterViewChanged(LCFilterView *view) override;

private:
    explicit LCFilterBarBtn(QObject *owner);
    void openSheet();
    void openPannel();
    kit::ViewController *presenter() const;

    kit::BarButtonItem *m_item = nullptr;
    QString m_title; // kept when no bar shows the item
};
