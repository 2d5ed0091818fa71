#pragma once
// The readers that show pages through a page container (the text and comic readers). On
// top of ReadVCBase1 it owns the tool bars (made by the ReaderBarFactory), shows and hides
// them on a tap, dispatches their buttons, drives the page slider, starts and stops
// auto-reading, decides which gestures may start, keeps the screen awake while asked to,
// and turns the container's position into the reading record stored at every completed
// page turn. The container is the subclass's (pageContainer()).
//
// Main thread only.

#include "reader/controllers/ReadVCBase1.h"

#include <QPointer>
#include <QSizeF>

class ReadPageContainer;
class ReadPageContainerProtocol;
namespace kit {
class Slider;
class TapGestureRecognizer;
} // namespace kit

class ReadVCBase2 : public ReadVCBase1
{
    Q_OBJECT

public:
    // The record file interval while reading.
    static constexpr qint64 kReadingSaveInterval = 60;
    static constexpr double kBarAnimation = 0.3;

    ReadVCBase2() = default;
    static ReadVCBase2 *create() { return ui::createScreen<ReadVCBase2>(); }

    bool speaking() const { return m_speaking; }
    void setSpeaking(bool speaking) { m_speaking = speaking; }
    bool autoReading() const { return m_autoReading; }
    bool toolBarHidden() const { return m_toolBarHidden; }
    qint64 statusBarStatus() const { return m_statusBarStatus; }
    kit::View *toolBarHeader() const { return m_toolBarHeader; }
    kit::View *toolBarBottom() const { return m_toolBarBottom; }
    kit::View *toolBarLeft() const { return m_toolBarLeft; }
    kit::View *toolBarRight() const { return m_toolBarRight; }
    kit::View *toolBarSetting() const { return m_toolBarSetting; }
    void setToolBarSetting(kit::View *panel) { m_toolBarSetting = panel; }
    kit::View *toolBarPageSlider() const { return m_toolBarPageSlider; }
    kit::View *toolBarAutoRead() const { return m_toolBarAutoRead; }
    kit::View *toolBarSpeaker() const { return m_toolBarSpeaker; }
    void setToolBarSpeaker(kit::View *bar) { m_toolBarSpeaker = bar; }

    // ---- Bars
    void createToolbar();
    virtual void changeToolBar();
    void hideToolBar();
    void hideToolBarHeader();
    // Refreshes the values the bars show (hook).
    virtual void resetToolBarValues() {}
    void resetToolBarAfterRotateByScreenSize(const QSizeF &size);
    virtual void onToolBarEvent(kit::Control *button);
    virtual void onPageSliderEvent(kit::Slider *slider);
    virtual void onPageSliderEndEvent(kit::Slider *slider);
    void onAutoReadSliderEvent(kit::Slider *slider);
    virtual void onTapGestureEvent(kit::GestureRecognizer *tap);
    kit::TapGestureRecognizer *tapGesture() const { return m_tap; }

    // ---- Status bar: its style (1 light content) and whether it hides.
    qint64 preferredStatusBarStyle() const { return m_statusBarStatus ? m_statusBarStatus : 1; }
    bool prefersStatusBarHidden();

    // ---- Container
    // The subclass's page or scroll container, made on demand (none here).
    virtual ReadPageContainerProtocol *pageContainer() { return nullptr; }
    virtual void removePageContainer() {}
    // A page turn ended: by the reader (true) or placed by the container itself (false).
    virtual void didPagingCompleted(bool byReader);

    void onCatalogUpdated() override;
    void onSourceChanged() override;
    void onOpenRecord(const fnd::Value &record) override;
    fnd::Value getReadRecord() override;

    bool gestureRecognizerShouldBegin(kit::GestureRecognizer *g) override;
    bool gestureRecognizerShouldReceiveTouch(kit::GestureRecognizer *g,
                                             const kit::Touch &touch) override;
    void viewWillTransitionToSize(const QSizeF &size) override;

    // ---- Keyboard and mouse
    // Arrows, Page Up/Down and space turn pages (scroll a screen in scroll mode); Escape
    // shows or hides the bars. True when the key was used.
    bool onKey(int key, Qt::KeyboardModifiers modifiers);
    // A wheel step that reached the reader: a page per notch in the page modes.
    bool onWheel(const QPoint &angleDelta, const QPoint &pixelDelta);
    // A shown bar or the settings panel lies under a point of the reader's view.
    bool overBars(const QPointF &pos) const;

protected:
    // The subclass's container while pages turn (none in scroll mode).
    virtual ReadPageContainer *pagedContainer() const { return nullptr; }
    // The pages run from right to left.
    bool reversed() const;
    // Hides the bars and turns a page.
    void turnPage(bool next);
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Readers that stop auto-reading themselves (the text reader) clear the mark here.
    void setAutoReading(bool autoReading) { m_autoReading = autoReading; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // The window's size (the view's before it has a window).
    QSizeF screenSize();
    // Puts a new container beneath the tool bars, filling the view, and lets it appear when
    // the screen already has.
    void adoptContainer(kit::ViewController *container);
    // Takes a container out of the view tree and the child controllers and deletes it later.
    static void dropContainer(kit::ViewController *container);

private:
    bool isPad() const;
    void startAutoRead();
    void stopAutoRead();
    // The read-aloud or auto-read bar in place of the normal bars.
    void changeModeBar(QPointer<kit::View> &bar, bool showing, bool speakerBar);
    void placeNormalBars(bool shown, const QSizeF &size);

    bool m_speaking = false;
    bool m_autoReading = false;
    bool m_toolBarHidden = false;
    qint64 m_statusBarStatus = 0;
    QPointer<kit::View> m_toolBarHeader;
    QPointer<kit::View> m_toolBarBottom;
    QPointer<kit::View> m_toolBarLeft;
    QPointer<kit::View> m_toolBarRight;
    QPointer<kit::View> m_toolBarSetting;
    QPointer<kit::View> m_toolBarPageSlider;
    QPointer<kit::View> m_toolBarAutoRead;
    QPointer<kit::View> m_toolBarSpeaker;
    kit::TapGestureRecognizer *m_tap = nullptr;
    // Wheel travel not yet turned into pages (touchpads send small steps).
    double m_wheelRest = 0;
};
