#pragma once
// The error panel readers and page containers show when a catalogue or chapter cannot be
// loaded: the error text and the buttons "重试" (101), "换源" (102) and "返回" (103). Taps go
// to the delegate, held weakly: a delegate that is a QObject and has gone receives nothing.
// Main thread only.

#include "platform/kit/views/view.h"

#include <QPointer>

namespace kit {
class Button;
class Control;
class Label;
} // namespace kit

class ReadErrorViewDelegate
{
public:
    virtual ~ReadErrorViewDelegate() = default;
    // Dispatch on the button's tag: 101 retry, 102 change source, 103 back.
    virtual void readErrorViewDelegateBtnEvent(kit::Button *button) = 0;
};

class ReadErrorView : public kit::View
{
public:
    // How far below the middle a HUD about the failed load goes, as a share of the screen's
    // height: under the panel's buttons rather than over them.
    static constexpr double kHudDrop = 0.3;

    static constexpr int kRetryTag = 101;
    static constexpr int kChangeSourceTag = 102;
    static constexpr int kBackTag = 103;

    // A 200 x 200 panel centred in the parent's bounds and added to it (its frame reaches
    // 40 points higher, to hold the label).
    static ReadErrorView *create(kit::View *parent);
    explicit ReadErrorView(const QRectF &frame, kit::View *parent = nullptr);

    kit::Label *titleLb() const { return m_titleLb; }
    ReadErrorViewDelegate *delegate() const;
    void setDelegate(ReadErrorViewDelegate *delegate);
    void onBtnEvent(kit::Button *button);

    // The shared button background (made once, kept under "readErrorViewBtnImg").
    static QImage buttonImage();

private:
    kit::Label *m_titleLb = nullptr;
    ReadErrorViewDelegate *m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    bool m_delegateTracked = false;
};
