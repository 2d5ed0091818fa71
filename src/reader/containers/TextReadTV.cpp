/*
 * Draws one column of laid-out text and runs the selection on top of it. A long press or a handle
 * drag asks LCCoreTextUtil for rectangles and passes them to setArrSelectedRect, the one place
 * where the selection's rectangles change; it also switches the gestures, moves the handles and
 * redraws. Lifting the finger opens the edit menu, whose actions hand on the selected text and
 * then clear the selection. Rectangles are kept in frame coordinates with y up, so they are
 * flipped before painting or placing a view, and they hold only for the frame they were computed
 * from.
 */
#include "reader/containers/TextReadTV.h"

#include "reader/containers/ContainerServices.h"
#include "ui/actions/LCQuorvelConfig.h"
#include "core/config/LCLocalConfigBase.h"
#include "platform/foundation/notification_center.h"
#include "platform/kit/alerts/edit_menu.h"
#include "platform/kit/controls/gesture.h"
#include "reader/typesetting/LCCoreTextUtil.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

// ---- Base

void TextReadTVBase::setAttString(const std::optional<text::AttributedString> &string)
{
    m_attString = string.value_or(text::AttributedString());
    m_hasString = string.has_value();
    // The colour is written into the string's own attributes, so a new string needs it again
    // before it is laid out.
    if (m_textColor.isValid() && !m_attString.isEmpty()) {
        text::Attributes colour;
        colour.color = m_textColor;
        m_attString.addAttributes({0, m_attString.length()}, colour);
    }
    resetFrameRef();
    setNeedsDisplay();
}

// An invalid colour, or one set while the string is empty, is only stored; a valid one is then
// applied by the next setAttString.
void TextReadTVBase::setTextColor(const QColor &color)
{
    m_textColor = color;
    if (color.isValid() && !m_attString.isEmpty()) {
        text::Attributes colour;
        colour.color = color;
        m_attString.addAttributes({0, m_attString.length()}, colour);
        resetFrameRef();
        setNeedsDisplay();
    }
}

void TextReadTVBase::resetFrameRef()
{
    text::Framesetter setter(m_attString);
    setter.setKeepsGlyphs(true);
    // The size is remembered so that layoutSubviews can skip the costly new layout when the bounds
    // have not changed size.
    m_laidOutSize = bounds().size();
    m_frame = setter.createFrame(0, QRectF(QPointF(), m_laidOutSize));
}

void TextReadTVBase::layoutSubviews()
{
    kit::View::layoutSubviews();
    if (bounds().size() == m_laidOutSize) return;
    resetFrameRef();
    setNeedsDisplay();
}

void TextReadTVBase::draw(QPainter &p, const QRectF &)
{
    m_frame.draw(p, QPointF());
}

// ---- Handles

LCCursorView::LCCursorView(bool left, kit::View *parent) : kit::View(QRectF(), parent), m_left(left)
{
    setBackgroundColor(Qt::transparent);
}

void LCCursorView::draw(QPainter &p, const QRectF &)
{
    const QRectF b = bounds();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    const double w = b.width();
    // The bar, and the knob at the top (left handle) or the bottom (right handle).
    p.drawRect(QRectF((w - 2) / 2, m_left ? 1 : 0, 2, b.height() - 1));
    // The knob is a circle as wide as the view. At a width of 11 the bar runs from x 4.5 to 6.5,
    // centred on it.
    p.drawEllipse(QRectF(0, m_left ? 0 : b.height() - w, w, w));
}

// ---- Text view

const QString TextReadTV::kSearchContent = QStringLiteral("dNotifyName_ReadView_SearchContent");
const QString TextReadTV::kFilterContent = QStringLiteral("dNotifyName_ReadView_FilterContent");

// One function shared by all text views, returned by reference so that the caller can assign it.
// Being a local static, it is constructed on the first call, whichever code makes it.
std::function<void(const QString &)> &TextReadTV::speakSimpleStr()
{
    static std::function<void(const QString &)> speak;
    return speak;
}

// Holds the pan and tap recognizers, which sit on the superview rather than on the text view, and
// acts as delegate for them and for the long press. Since they are on another view, they must be
// taken off when the text view goes, or their callbacks would reach a dead owner.
class TextReadTV::Gestures : public kit::GestureDelegate
{
public:
    explicit Gestures(TextReadTV *owner) : m_owner(owner) {}
    ~Gestures() override { detach(); }

    void attach(kit::View *host)
    {
        m_host = host;
        m_pan = new kit::PanGestureRecognizer(
            [this](kit::GestureRecognizer *g) { m_owner->onPanAction(g); });
        m_pan->setDelegate(this);
        m_tap = new kit::TapGestureRecognizer(
            [this](kit::GestureRecognizer *) { m_owner->onTapAction(); });
        m_tap->setDelegate(this);
        host->addGestureRecognizer(m_pan);
        host->addGestureRecognizer(m_tap);
    }
    void detach()
    {
        // A host being destroyed has let go of its children (and its recognizers) first:
        // only a living host still lists this view. Until then it is only looked at as an
        // object: a host in its destructor is no longer a view.
        if (m_host && m_host->children().contains(m_owner)) {
            auto *host = static_cast<kit::View *>(m_host.data());
            host->removeGestureRecognizer(m_pan);
            host->removeGestureRecognizer(m_tap);
        }
        m_host = nullptr;
        m_pan = m_tap = nullptr;
    }
    bool attached() const { return m_host && m_pan; }
    void setEnabled(bool enabled)
    {
        if (attached()) {
            m_pan->setEnabled(enabled);
            m_tap->setEnabled(enabled);
        }
    }
    // For a pan this also decides what the drag will move, before the pan begins: 1 is the right
    // handle, -1 the left, 0 neither. Each handle is widened by 10 points on both sides, so an
    // 11-point handle reacts over 31 points, and the right one wins where the two overlap. Tap and
    // long press are refused while a spoken sentence is highlighted.
    bool gestureRecognizerShouldReceiveTouch(kit::GestureRecognizer *g,
                                             const kit::Touch &touch) override
    {
        if (g == m_pan) {
            if (m_owner->m_arrSelectedRect.empty()) return false;
            const QPointF at = touch.locationInView(m_owner);
            auto widened = [](const QRectF &f) { return f.adjusted(-10, 0, 10, 0); };
            m_owner->m_selectedDot = widened(m_owner->rCursorView()->frame()).contains(at)   ? 1
                                     : widened(m_owner->lCursorView()->frame()).contains(at) ? -1
                                                                                             : 0;
            m_owner->hiddenMenu();
            return true;
        }
        return m_owner->m_arrSpeakRect.empty();
    }

    kit::GestureRecognizer *m_pan = nullptr;
    kit::GestureRecognizer *m_tap = nullptr;
    kit::GestureRecognizer *m_longPress = nullptr;

private:
    TextReadTV *m_owner;
    QPointer<QObject> m_host;
};

TextReadTV::TextReadTV(const QRectF &frame, bool useLongPress, kit::View *parent)
    : TextReadTVBase(frame, parent), m_gestures(std::make_unique<Gestures>(this))
{
    m_useSelection = containers::config().getBool(QStringLiteral("textReadTV_useSelection"), true);
    // Without the long press setArrSelectedRect does nothing, so no selection can arise. The
    // speech highlight depends on m_useSelection alone.
    m_useLongPress = useLongPress && m_useSelection;
    if (m_useLongPress) {
        auto *press = new kit::LongPressGestureRecognizer(
            [this](kit::GestureRecognizer *g) { onLongPressAction(g); });
        press->setDelegate(m_gestures.get());
        m_gestures->m_longPress = press;
        addGestureRecognizer(press);
    }
}

TextReadTV::~TextReadTV()
{
    // The recognizer was added to this view, while its delegate is the member m_gestures, which is
    // destroyed before the base class; the link is cut so that no dangling delegate remains.
    if (m_gestures->m_longPress) m_gestures->m_longPress->setDelegate(nullptr);
    // The loupe is a child of the superview and would otherwise stay behind on it.
    hideMagnifier();
    // The menu check is global. A view whose handles were never made leaves an open menu alone, as
    // it may belong to another view.
    if (m_lCursorView || m_rCursorView) hiddenMenu();
}

// Both sets of rectangles belong to the old frame and are dropped before the new layout. The
// selection goes through its setter so that the handles and gestures are switched off with it.
void TextReadTV::setAttString(const std::optional<text::AttributedString> &string)
{
    m_arrSpeakRect.clear();
    setArrSelectedRect({});
    TextReadTVBase::setAttString(string);
}

// Nothing in this class assigns m_selectedRange; it can change only through the two LCCoreTextUtil
// calls that receive it.
QString TextReadTV::selectedText() const
{
    return string().mid(m_selectedRange.location, m_selectedRange.length);
}

void TextReadTV::setArrSelectedRect(const std::vector<QRectF> &rects)
{
    // Equal rectangles end here, so a finger moving within the same selection causes no redraw.
    if (!m_useLongPress || rects == m_arrSelectedRect) return;
    m_arrSelectedRect = rects;
    if (!rects.empty()) hiddenMenu();
    resetGesture(!rects.empty());
    updateCursorView();
    setNeedsDisplay();
}

// A range of length 0 clears the highlight, and so does one for which no rectangles are found.
void TextReadTV::setSpeakingRange(text::Range range)
{
    if (!m_useSelection) return;
    std::vector<QRectF> rects;
    if (range.length > 0)
        rects = LCCoreTextUtil::sharedInstance()
                    .contentRectsByRange(range, frameRef())
                    .value_or(std::vector<QRectF>());
    if (rects != m_arrSpeakRect) {
        m_arrSpeakRect = rects;
        setNeedsDisplay();
    }
}

void TextReadTV::resetGesture(bool enable)
{
    // Attaching waits for the first selection, because the superview may not be set when this view
    // is constructed. Later calls just enable or disable the same recognizers.
    if (enable && superview() && !m_gestures->attached()) m_gestures->attach(superview());
    m_gestures->setEnabled(enable);
}

// Flips y about the view's height: in a view 800 high, a rectangle at y 700 with height 20 lands
// at 800 - 700 - 20 = 80.
QRectF TextReadTV::toView(const QRectF &r) const
{
    return QRectF(r.x(), bounds().height() - r.y() - r.height(), r.width(), r.height());
}

void TextReadTV::draw(QPainter &p, const QRectF &rect)
{
    // A selection hides the speech highlight; the two are not painted together.
    const std::vector<QRectF> &rects =
        m_arrSelectedRect.empty() ? m_arrSpeakRect : m_arrSelectedRect;
    if (m_useSelection && !rects.empty()) {
        QPainterPath path;
        for (const QRectF &r : rects) {
            const QRectF v = toView(r);
            path.addRect(QRectF(std::trunc(v.x()), std::trunc(v.y()), std::trunc(v.width()),
                                std::trunc(v.height())));
        }
        p.fillPath(path, m_selectedColor);
    }
    // The text is drawn last, so it lies over the highlight.
    TextReadTVBase::draw(p, rect);
}

void TextReadTV::onLongPressAction(kit::GestureRecognizer *g)
{
    if (g->state() == kit::GestureRecognizer::Began ||
        g->state() == kit::GestureRecognizer::Changed) {
        if (g->state() == kit::GestureRecognizer::Began) hiddenMenu();
        const auto rects = LCCoreTextUtil::sharedInstance().paragraphRectsByTouchPoint(
            g->locationInView(this), m_selectedRange, frameRef(), string());
        // When no paragraph is found the earlier selection stays.
        if (rects) setArrSelectedRect(*rects);
    } else if (g->state() == kit::GestureRecognizer::Ended) {
        hideMagnifier();
        showMenu();
    }
}

void TextReadTV::onPanAction(kit::GestureRecognizer *g)
{
    if (g->state() == kit::GestureRecognizer::Began ||
        g->state() == kit::GestureRecognizer::Changed) {
        const QPointF at = g->locationInView(this);
        // A drag that started off both handles shows the loupe but leaves the selection as it is.
        if (m_selectedDot != 0) {
            const auto rects = LCCoreTextUtil::sharedInstance().contentRectsByPoint(
                at, m_selectedRange, frameRef(), m_selectedDot == 1);
            // An empty result is ignored: passing it on would clear the selection and disable this
            // pan in the middle of the drag.
            if (rects && !rects->empty()) setArrSelectedRect(*rects);
        }
        showMagnifier(at);
    } else if (g->state() == kit::GestureRecognizer::Ended) {
        hideMagnifier();
        showMenu();
    }
}

void TextReadTV::onTapAction()
{
    setArrSelectedRect({});
}

void TextReadTV::showMagnifier(const QPointF &point)
{
    kit::View *host = superview();
    if (!host) return;
    if (!m_magnifierView) {
        m_magnifierView = new kit::LoupeView(host, host);
    }
    // The loupe takes the point in the superview's coordinates: (5, 10) in a view placed at (20,
    // 30) becomes (25, 40).
    m_magnifierView->setTouchPoint(point + frame().topLeft());
}

void TextReadTV::hideMagnifier()
{
    if (m_magnifierView) {
        m_magnifierView->removeFromSuperview();
        m_magnifierView->deleteLater();
        m_magnifierView = nullptr;
    }
}

LCCursorView *TextReadTV::lCursorView()
{
    if (!m_lCursorView) m_lCursorView = new LCCursorView(true, this);
    return m_lCursorView;
}

LCCursorView *TextReadTV::rCursorView()
{
    if (!m_rCursorView) m_rCursorView = new LCCursorView(false, this);
    return m_rCursorView;
}

// Expects the rectangles in reading order, first line at the front. With a view 800 high and a
// first line at x 20, y 700, height 20, the line covers y 80 to 100 on screen. The left handle is
// 31 high, centred at (19, 84), and covers 68.5 to 99.5: its 11-point knob sits above the line and
// its bar ends at x 20, where the text starts. The right handle mirrors this, with the knob below
// the last line.
void TextReadTV::updateCursorView()
{
    const bool shown = !m_arrSelectedRect.empty();
    if (shown) {
        const QRectF f = m_arrSelectedRect.front();
        const QRectF l = m_arrSelectedRect.back();
        const double h = bounds().height();
        const QSizeF lSize(11, std::trunc(f.height() + 11));
        const QPointF lCenter(std::trunc(f.x()) - 1, std::trunc(h - 5.5 - f.y() - f.height() / 2));
        lCursorView()->setFrame(
            QRectF(lCenter - QPointF(lSize.width() / 2, lSize.height() / 2), lSize));
        const QSizeF rSize(11, std::trunc(l.height() + 11));
        const QPointF rCenter(std::trunc(l.x() + l.width() + 1),
                              std::trunc(h + 5.5 - l.y() - l.height() / 2));
        rCursorView()->setFrame(
            QRectF(rCenter - QPointF(rSize.width() / 2, rSize.height() / 2), rSize));
    }
    // The members are tested directly because the accessors would create the handles just to hide
    // them.
    if (m_lCursorView) m_lCursorView->setHidden(!shown);
    if (m_rCursorView) m_rCursorView->setHidden(!shown);
}

void TextReadTV::showMenu()
{
    if (m_arrSelectedRect.empty()) return;
    const double h = bounds().height();
    QRectF target;
    if (m_arrSelectedRect.size() == 1) {
        target = toView(m_arrSelectedRect.front());
    } else {
        const QRectF f = m_arrSelectedRect.front();
        const QRectF l = m_arrSelectedRect.back();
        // In y-up coordinates bottom() is a line's upper edge and top() its lower one. With height
        // 800, a first line from 700 to 720 and a last line starting at 640, the target is y 80
        // with height 80, over the full width.
        target = QRectF(0, h - f.bottom(), bounds().width(), f.bottom() - l.top());
    }
    std::vector<kit::MenuItem> items;
    if (speakSimpleStr()) items.push_back({QStringLiteral("朗读"), [this] { menuSpeak(); }});
    items.push_back({QStringLiteral("搜索"), [this] { menuSearch(); }});
    items.push_back({QStringLiteral("过滤"), [this] { menuFilter(); }});
    items.push_back({QStringLiteral("查询"), [this] { menuDict(); }});
    kit::EditMenu::showMenu(target, this, items, true);
}

void TextReadTV::hiddenMenu()
{
    if (kit::EditMenu::isMenuVisible()) kit::EditMenu::hideMenu(true);
}

void TextReadTV::menuSpeak()
{
    // Checked again because calling an empty std::function throws, and the shared function may
    // have been unset since the menu opened.
    if (speakSimpleStr()) speakSimpleStr()(selectedText());
    setArrSelectedRect({});
}

void TextReadTV::menuSearch()
{
    fnd::NotificationCenter::defaultCenter().post(kSearchContent, selectedText());
    setArrSelectedRect({});
}

void TextReadTV::menuFilter()
{
    fnd::NotificationCenter::defaultCenter().post(kFilterContent, selectedText());
    setArrSelectedRect({});
}

void TextReadTV::menuDict()
{
    // The desktop has no system dictionary: the word is looked up on the web search, a screen
    // of its own, so the selection's menu is gone on return and the selection goes with it.
    containers::actions().openBaidu(selectedText(), false);
    setArrSelectedRect({});
}
