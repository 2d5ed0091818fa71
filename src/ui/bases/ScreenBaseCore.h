#pragma once
// The behaviour every screen base shares, whatever kit controller it extends: flags for the
// first showing and visibility, per-class remote settings read when the screen is made
// ("fullAdRate_", "fullAdTimes_", "commentTime_", "commentTimes_" + class name), the
// navigation-bar rule, right bar items with the configurable one ("rmd_rt_" + class name),
// the rating prompt and the appearance action item ("rmd_viewDidAppear_" + class name) at
// every appearance, the reset for reuse and the remote section titles. The twins hold one
// of these and forward their life-cycle calls to it.
//
// Main thread only.

#include "platform/foundation/value.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kit {
class BarButtonItem;
class ViewController;
} // namespace kit

namespace ui {

class ScreenBaseCore
{
public:
    using BarItems = std::vector<kit::BarButtonItem *>;

    // keyWord answers the screen's key word (its keyWordBase()).
    ScreenBaseCore(kit::ViewController *host, std::function<QString()> keyWord);

    // Reads the per-class settings; className is the concrete class's name.
    void setUp(const QString &className);
    void willAppear();
    void didAppear();
    void willDisappear();
    // Nil (nullopt) or a list of items (taken over by the navigation item).
    void setRightBarButtons(const std::optional<BarItems> &items);
    void reuseReset();

    // The title of a section from "<className>_sectionHeaderTitle" (or "_sectionFooterTitle"):
    // a dictionary from "0", "1", ... to texts. Empty when there is none.
    static std::optional<QString> sectionTitle(const QString &className, qint64 section,
                                               bool header);

    bool firstShow = true;
    bool viewVisible = false;
    bool showNvBar = true;
    bool checkNvBar = true;
    QString className;
    qint64 fullAdRate = -1;
    qint64 fullAdTimes = 0;
    qint64 commentTime = -1;
    qint64 commentTimes = -1;
    fnd::Value rmdViewDidAppear;
    QString rightBarButtonKey;
    std::optional<BarItems> rightBarButtons;
    QString cellClass;
    // Lazily an empty array.
    fnd::Value &arrBaseData();
    void setArrBaseData(const fnd::Value &data) { m_arrBaseData = data; }

private:
    qint64 readInteger(const QString &prefix, qint64 current) const;

    kit::ViewController *m_host;
    std::function<QString()> m_keyWord;
    fnd::Value m_arrBaseData;
};

} // namespace ui
