#pragma once
// One column of typeset text drawn as a single text frame (TextReadTVBase), and the view
// the reader uses (TextReadTV): a long press selects the paragraph under the finger
// without its indent, two handles drag the selection wider or narrower with a 1.5x loupe
// above the finger, an edit menu acts on the selection ("朗读", "搜索", "过滤", "查询"), and
// the sentence read aloud is highlighted. Main thread only.

#include "platform/kit/alerts/edit_menu.h"
#include "platform/kit/views/view.h"
#include "platform/text/framesetter.h"

#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

namespace kit {
class GestureRecognizer;
}

class TextReadTVBase : public kit::View
{
public:
    using kit::View::View;

    const text::AttributedString &attString() const { return m_attString; }
    virtual void setAttString(const std::optional<text::AttributedString> &string);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &color);
    // The plain text, cached until the string changes.
    const QString &string() const { return m_attString.string(); }
    const text::Frame &frameRef() const { return m_frame; }
    // Lays the whole string out again in the view's bounds.
    void resetFrameRef();

protected:
    void draw(QPainter &p, const QRectF &rect) override;
    // A view given its string before its size (a list row made or reused for another page)
    // lays the string out again once it has the size.
    void layoutSubviews() override;

private:
    text::AttributedString m_attString;
    QColor m_textColor;
    text::Frame m_frame;
    QSizeF m_laidOutSize;
    bool m_hasString = false;
};

// A selection handle: a 2-point bar with a round knob on top (left) or below (right).
class LCCursorView : public kit::View
{
public:
    explicit LCCursorView(bool left, kit::View *parent);
    bool left() const { return m_left; }

protected:
    void draw(QPainter &p, const QRectF &rect) override;

private:
    bool m_left;
    QColor m_color{0, 122, 255};
};

class TextReadTV : public TextReadTVBase
{
public:
    // The notifications the menu's "搜索" and "过滤" post, with the selected text.
    static const QString kSearchContent; // "dNotifyName_ReadView_SearchContent"
    static const QString kFilterContent; // "dNotifyName_ReadView_FilterContent"
    // Reads a text aloud once; unset (no speech service): the menu has no "朗读".
    static std::function<void(const QString &)> &speakSimpleStr();

    TextReadTV(const QRectF &frame, bool useLongPress, kit::View *parent = nullptr);
    ~TextReadTV() override;

    void setAttString(const std::optional<text::AttributedString> &string) override;
    bool useLongPress() const { return m_useLongPress; }
    bool useSelection() const { return m_useSelection; }
    text::Range selectedRange() const { return m_selectedRange; }
    QString selectedText() const;
    // Rectangles in frame coordinates (y up); empty: nothing selected.
    const std::vector<QRectF> &arrSelectedRect() const { return m_arrSelectedRect; }
    void setArrSelectedRect(const std::vector<QRectF> &rects);
    const std::vector<QRectF> &arrSpeakRect() const { return m_arrSpeakRect; }
    void setSpeakingRange(text::Range range);

    LCCursorView *lCursorView();
    LCCursorView *rCursorView();
    kit::LoupeView *magnifierView() const { return m_magnifierView; }

    void onLongPressAction(kit::GestureRecognizer *g);
    void onPanAction(kit::GestureRecognizer *g);
    void onTapAction();
    void showMenu();
    void hiddenMenu();
    void menuSpeak();
    void menuSearch();
    void menuFilter();
    void menuDict();

protected:
    void draw(QPainter &p, const QRectF &rect) override;

private:
    class Gestures;
    void resetGesture(bool enable);
    void updateCursorView();
    void showMagnifier(const QPointF &point);
    void hideMagnifier();
    // A rectangle in frame coordinates as a view rectangle (y down).
    QRectF toView(const QRectF &r) const;

    bool m_useLongPress = false;
    bool m_useSelection = true;
    int m_selectedDot = 0;
    text::Range m_selectedRange;
    std::vector<QRectF> m_arrSelectedRect;
    std::vector<QRectF> m_arrSpeakRect;
    QColor m_selectedColor{0, 122, 255, 51};
    QPointer<LCCursorView> m_lCursorView, m_rCursorView;
    QPointer<kit::LoupeView> m_magnifierView;
    std::unique_ptr<Gestures> m_gestures;
};
