#pragma once
// The screen bases' common face over any kit controller: the accessors of the shared
// behaviour (ScreenBaseCore) and the life-cycle overrides that drive it. The twins
// (LCViewControllerBase and the table and collection bases) are this template over their
// kit controller plus Q_OBJECT, so remote data can reach them by class name.
//
// Screens are made by their class factory: every screen class declares
//     static MyScreen *create() { return ui::createScreen<MyScreen>(); }
// which makes the object and then reads the per-class settings under its own class name.
//
// Main thread only.

#include "platform/kit/navigation/navigation_bar.h"
#include "ui/bases/ScreenBaseCore.h"

namespace ui {

template <class T> T *createScreen()
{
    T *screen = new T();
    screen->setUpScreen();
    return screen;
}

template <class KitBase> class LCScreenBase : public KitBase
{
public:
    using BarItems = ScreenBaseCore::BarItems;

    using KitBase::KitBase;

    // Reads the per-class settings; createScreen() calls it once the object is complete.
    void setUpScreen() { m_screen.setUp(QString::fromLatin1(this->metaObject()->className())); }

    bool firstShow() const { return m_screen.firstShow; }
    bool viewVisible() const { return m_screen.viewVisible; }
    bool showNvBar() const { return m_screen.showNvBar; }
    void setShowNvBar(bool v) { m_screen.showNvBar = v; }
    bool checkNvBar() const { return m_screen.checkNvBar; }
    void setCheckNvBar(bool v) { m_screen.checkNvBar = v; }
    QString className() const { return m_screen.className; }
    void setClassName(const QString &v) { m_screen.className = v; }
    qint64 fullAdRate() const { return m_screen.fullAdRate; }
    void setFullAdRate(qint64 v) { m_screen.fullAdRate = v; }
    qint64 fullAdTimes() const { return m_screen.fullAdTimes; }
    void setFullAdTimes(qint64 v) { m_screen.fullAdTimes = v; }
    qint64 commentTime() const { return m_screen.commentTime; }
    void setCommentTime(qint64 v) { m_screen.commentTime = v; }
    qint64 commentTimes() const { return m_screen.commentTimes; }
    void setCommentTimes(qint64 v) { m_screen.commentTimes = v; }
    fnd::Value rmdViewDidAppear() const { return m_screen.rmdViewDidAppear; }
    void setRmdViewDidAppear(const fnd::Value &v) { m_screen.rmdViewDidAppear = v; }
    QString rightBarButtonKey() const { return m_screen.rightBarButtonKey; }
    void setRightBarButtonKey(const QString &v) { m_screen.rightBarButtonKey = v; }
    // The items last given to setRightBarButtons(), without the configured one; nullopt = nil.
    const std::optional<BarItems> &rightBarButtons() const { return m_screen.rightBarButtons; }
    QString cellClass() const { return m_screen.cellClass; }
    void setCellClass(const QString &v) { m_screen.cellClass = v; }
    fnd::Value &arrBaseData() { return m_screen.arrBaseData(); }
    virtual void setArrBaseData(const fnd::Value &data) { m_screen.setArrBaseData(data); }

    // Installs the right bar items (taken over by the navigation item) with the item that
    // the configuration names for this class; nil installs that item alone.
    void setRightBarButtons(const BarItems &items) { m_screen.setRightBarButtons(items); }
    void setRightBarButtons(kit::BarButtonItem *item)
    {
        m_screen.setRightBarButtons(item ? std::optional<BarItems>(BarItems{item}) : std::nullopt);
    }
    void setRightBarButtons(std::nullopt_t) { m_screen.setRightBarButtons(std::nullopt); }

    // The word substituted into this screen's action items: its title unless a subclass
    // has a subject of its own.
    virtual QString keyWordBase() { return this->title(); }
    // Back to the state of a new screen, for screens taken again from a pool.
    virtual void reuseReset() { m_screen.reuseReset(); }

protected:
    void viewWillAppear(bool animated) override
    {
        KitBase::viewWillAppear(animated);
        m_screen.willAppear();
    }
    void viewDidAppear(bool animated) override
    {
        KitBase::viewDidAppear(animated);
        m_screen.didAppear();
    }
    void viewWillDisappear(bool animated) override
    {
        KitBase::viewWillDisappear(animated);
        m_screen.willDisappear();
    }

    ScreenBaseCore m_screen{this, [this] { return keyWordBase(); }};
};

} // namespace ui
