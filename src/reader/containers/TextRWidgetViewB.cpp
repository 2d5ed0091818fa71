/*
 * Draws the reader's bottom strip: time, battery with an optional percentage, and reading
 * progress. resetPos reads the settings and the typesetting record, stores the switches and left
 * margin, and places the items; resetContent then fills in the texts and moves the battery group
 * to suit the width of its percentage. The last page model is kept so that a new placement can
 * refill the strip by itself. Texts are written only once a font has been set, and items are
 * created when first needed, taking the stored font and colour.
 */
#include "reader/containers/TextRWidgetViewB.h"

#include "reader/containers/ContainerServices.h"
#include "core/device/LCDeviceInfoManager.h"
#include "core/settings/LCSettingManager.h"
#include "core/toolbox/LCCommonTool.h"
#include "platform/kit/controls/controls.h"
#include "reader/typesetting/PaibanManager.h"

#include <QPainter>

// ---- Battery

WKJBatteryView::WKJBatteryView(const QRectF &frame, kit::View *parent)
    : kit::View(frame, parent), m_bWidth(frame.width() - 1), m_bHeight(frame.height())
{
    // One unit of the width is kept for the battery's tip. In an 18 by 8 view the body is 17 wide,
    // and the level bar inside it can grow to 15 by 6, starting at zero width.
    m_batteryView = new kit::View(QRectF(1, 1, m_bWidth - 2, m_bHeight - 2), this);
    m_batteryView->setFrame(QRectF(1, 1, 0, m_bHeight - 2));
}

// A level outside 0 to 1 is drawn as full, including the negative one that the bar's label shows
// as "--". The colour is refreshed even when the level is unchanged, because charging may have
// started or stopped. With a body 17 wide, a level of 0.5 gives a bar of 7.5.
void WKJBatteryView::setValue(double value)
{
    const double previous = m_value;
    m_value = value > 1 || value < 0 ? 1 : value;
    resetColor();
    if (m_value != previous) {
        const QRectF bar = m_batteryView->frame();
        m_batteryView->setFrame(
            QRectF(bar.topLeft(), QSizeF((m_bWidth - 2) * m_value, bar.height())));
    }
}

// The outline and tip are painted with this colour, so they need a redraw; the level bar is a
// separate view and is recoloured by resetColor.
void WKJBatteryView::setColor(const QColor &color)
{
    m_color = color;
    setNeedsDisplay();
    resetColor();
}

// Charging wins over a low level, so 0.05 on the charger shows the charging colour and not red.
// Exactly 0.1 is not yet low.
void WKJBatteryView::resetColor()
{
    QColor color = m_color;
    if (BatterySource::status().charging)
        color = chargeColor();
    else if (m_value < 0.1)
        color = Qt::red;
    if (color != m_lastBatViewColor) {
        m_batteryView->setBackgroundColor(color);
        m_lastBatViewColor = color;
    }
}

void WKJBatteryView::draw(QPainter &p, const QRectF &)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_color, 1));
    p.setBrush(Qt::NoBrush);
    // Strokes on the half point, as a one-point line around a shape's edge is drawn.
    p.drawRoundedRect(QRectF(0.5, 0.5, m_bWidth - 1, m_bHeight - 1), 1, 1);
    // The tip fills the unit left free at the right: for an 18 by 8 view it is 1 wide and 4 high
    // at x 17, y 2.
    p.fillRect(QRectF(m_bWidth, m_bHeight * 0.25, 1, m_bHeight * 0.5), m_color);
}

// ---- Bar

TextRWidgetViewB::TextRWidgetViewB(const QRectF &frame, kit::View *parent)
    : kit::View(frame, parent)
{
    setBackgroundColor(Qt::transparent);
    // On a pad the bar also keeps its distance from the parent's bottom edge when the height
    // changes; elsewhere only its width follows.
    setAutoresizingMask(containers::device().isPad() ? kit::FlexibleWidth | kit::FlexibleTopMargin
                                                     : kit::FlexibleWidth);
}

kit::Label *TextRWidgetViewB::makeLabel(const QSizeF &size)
{
    auto *label = new kit::Label(this);
    label->setFrame(QRectF(QPointF(), size));
    if (m_font) label->setFont(*m_font);
    label->setTextColor(m_color);
    return label;
}

// Stored for labels made later and applied to those already made. It writes no text, so
// resetContent or resetPos has to follow before a bar that had no font shows anything.
void TextRWidgetViewB::setFont(const QFont &font)
{
    m_font = font;
    for (kit::Label *label : {m_timeLb.data(), m_batLabel.data(), m_progressLb.data()})
        if (label) label->setFont(font);
}

void TextRWidgetViewB::setColor(const QColor &color)
{
    m_color = color;
    for (kit::Label *label : {m_timeLb.data(), m_batLabel.data(), m_progressLb.data()})
        if (label) label->setTextColor(color);
    if (m_batView) m_batView->setColor(color);
}

kit::Label *TextRWidgetViewB::timeLb()
{
    if (!m_timeLb) m_timeLb = makeLabel({38, 14});
    return m_timeLb;
}

kit::Label *TextRWidgetViewB::batLabel()
{
    if (!m_batLabel) m_batLabel = makeLabel({38, 14});
    return m_batLabel;
}

kit::Label *TextRWidgetViewB::progressLb()
{
    if (!m_progressLb) {
        m_progressLb = makeLabel({100, 14});
        m_progressLb->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_progressLb->setAutoresizingMask(kit::FlexibleLeftMargin);
    }
    return m_progressLb;
}

WKJBatteryView *TextRWidgetViewB::batView()
{
    if (!m_batView) {
        m_batView = new WKJBatteryView(QRectF(0, 0, 18, 8), this);
        m_batView->setBackgroundColor(Qt::transparent);
        m_batView->setColor(m_color);
    }
    return m_batView;
}

// Takes the target screen size as an argument, since it may differ from the parent's present one.
// It has to run before resetContent, which relies on the switches and left margin stored here.
void TextRWidgetViewB::resetPos(const QSizeF &size)
{
    PaibanManager &paiban = PaibanManager::sharedInstance();
    const fnd::Dict record = paiban.curPaiban();
    const qint64 right = record.value("widgetRight").toInt();
    const qint64 bottom = record.value("widgetBottom").toInt();
    m_widgetLeft = record.value("widgetLeft").toInt();
    LCSettingManager &settings = containers::settings();
    m_showPageProgress = settings.boolForKey(QStringLiteral("tr_showProgress"));
    m_showFullProgress = settings.boolForKey(QStringLiteral("tr_showFProgress"));
    m_showBatLabel = settings.boolForKey(QStringLiteral("tr_showBatLabel"));
    m_showBatView = settings.boolForKey(QStringLiteral("tr_showBatView"));
    m_showTime = settings.boolForKey(QStringLiteral("tr_showTime"));
    const bool shown = m_showTime || m_showBatView || anyProgress();
    if (shown) {
        // The items occupy the top 14 units and widgetBottom lies beneath them. On a screen 844
        // high with a widgetBottom of 10, the bar starts at 820 and is 24 high; centring items at
        // y 7 keeps them above that margin.
        const QRectF barFrame(0, size.height() - double(bottom) - 14, size.width(),
                              double(bottom) + 14);
        if (frame() != barFrame) setFrame(barFrame);
        const double r = size.width() - double(right);
        auto placeX = [](kit::View *v, double x) { v->setCenter(QPointF(x, 7)); };
        // Progress takes the right edge and pushes battery and time to the left. With a left
        // margin of 20, the 18 wide battery spans 20 to 38 and the 38 wide time label starts at
        // 41, after a gap of 3.
        if (anyProgress()) {
            placeX(progressLb(), r - progressLb()->frame().width() / 2);
            if (m_showBatView) {
                placeX(batView(), double(m_widgetLeft) + batView()->frame().width() / 2);
                batView()->setAutoresizingMask(kit::FlexibleRightMargin);
                if (m_showTime)
                    placeX(timeLb(),
                           batView()->frame().right() + 3 + timeLb()->frame().width() / 2);
            } else if (m_showTime) {
                placeX(timeLb(), double(m_widgetLeft) + timeLb()->frame().width() / 2);
            }
            if (m_showTime) {
                timeLb()->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
                timeLb()->setAutoresizingMask(kit::FlexibleRightMargin);
            }
        } else if (m_showBatView) {
            // Without progress the battery takes the right edge and the time the left one.
            placeX(batView(), r - batView()->frame().width() / 2);
            batView()->setAutoresizingMask(kit::FlexibleLeftMargin);
            if (m_showTime) {
                placeX(timeLb(), double(m_widgetLeft) + timeLb()->frame().width() / 2);
                timeLb()->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
                timeLb()->setAutoresizingMask(kit::FlexibleRightMargin);
            }
        } else {
            // Only the time is left here, since shown is true and the other items are off; it
            // moves to the right edge.
            placeX(timeLb(), r - timeLb()->frame().width() / 2);
            timeLb()->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            timeLb()->setAutoresizingMask(kit::FlexibleLeftMargin);
        }
    }
    // The members are tested directly because the accessors would create items just to hide them.
    if (m_timeLb) m_timeLb->setHidden(!m_showTime);
    if (m_batView) m_batView->setHidden(!m_showBatView);
    if (m_progressLb) m_progressLb->setHidden(!anyProgress());
    if (m_batLabel) m_batLabel->setHidden(!(m_showBatView && m_showBatLabel));
    setHidden(!shown);
    // The percentage label is placed only in resetContent, which also shifts the battery and time
    // beside it, so the refill has to follow the placement above.
    resetContent(m_lastPageModel ? &*m_lastPageModel : nullptr);
}

QString TextRWidgetViewB::progressText(const ReadPageModel *m, bool page, bool full)
{
    // Also catches a book of 0 chapters at index 0, before the division by the chapter count
    // below.
    if (!m || m->nCpIndex() >= m->nCpCount()) return QStringLiteral("NONE");
    // A page still loading counts 0 pages: its position inside the chapter is unknown, so
    // only the chapter's share of the book is shown.
    const bool pages = m->nPageCount() >= 1;
    QString text;
    if (page && pages)
        text += QStringLiteral("%1/%2").arg(m->nPageIndex() + 1).arg(m->nPageCount());
    if (full) {
        // Each chapter counts as an equal share of the book, whatever its length. Chapter index 2
        // of 10 at page index 4 of 20 gives 0.2 + 0.1 x 5 / 20 = 0.225, shown as "5/20  22.50%";
        // while that chapter loads it reads 20.00%. The last page of the last chapter reaches
        // 100.00%.
        const float f = 1.0f / float(m->nCpCount());
        const float inChapter =
            pages ? f * float(m->nPageIndex() + 1) / float(m->nPageCount()) : 0.0f;
        const float percent = 100.0f * (float(m->nCpIndex()) * f + inChapter);
        text += QStringLiteral("  %1%").arg(double(percent), 0, 'f', 2);
    }
    return text;
}

void TextRWidgetViewB::resetContent(const ReadPageModel *model)
{
    // resetPos passes a pointer into this very member, so the copy is built before the assignment;
    // clearing the member first would leave the pointer without a value. Storing comes before the
    // font test so that a model given early is not lost.
    m_lastPageModel = model ? std::optional<ReadPageModel>(*model) : std::nullopt;
    if (!m_font) return;
    const QString position = progressText(model, m_showPageProgress, m_showFullProgress);
    if (anyProgress() && progressLb()->text() != position) progressLb()->setText(position);
    if (m_showTime) {
        const QString now = LCCommonTool::sharedInstance().getLastestTimeStringWithFormat2();
        if (timeLb()->text() != now) timeLb()->setText(now);
    }
    if (!m_showBatView) return;
    const double level = BatterySource::current();
    batView()->setValue(level);
    if (!m_showBatLabel) return;
    // A negative level has no percentage to show; 0.456 is rounded to "46%".
    const QString percent =
        level < 0 ? QStringLiteral("--") : QStringLiteral("%1%").arg(level * 100, 0, 'f', 0);
    batLabel()->setText(percent);
    const double width = LCCommonTool::sharedInstance().sizeWithFont(*m_font, percent).width();
    // Setting the frame puts the label back at the origin, so both paths below have to place it
    // again.
    if (batLabel()->frame().width() != width) batLabel()->setFrame(QRectF(0, 0, width, 14));
    if (!anyProgress()) {
        // The battery stays at the right edge and the label goes 3 to its left: with the battery
        // at 352 and a text 24 wide, the label spans 325 to 349.
        batLabel()->setCenter(QPointF(batView()->frame().left() - width / 2 - 3, 7));
        return;
    }
    // The label takes the left margin, and battery and time move along behind it. With a margin of
    // 20 and a text 24 wide, the label ends at 44, the battery spans 47 to 65 and the time starts
    // at 68.
    batLabel()->setCenter(QPointF(double(m_widgetLeft) + width / 2, 7));
    batView()->setCenter(QPointF(batLabel()->frame().right() + batView()->frame().width() / 2 + 3,
                                 batView()->center().y()));
    if (m_showTime)
        timeLb()->setCenter(
            QPointF(batView()->frame().right() + timeLb()->frame().width() / 2 + 3, 7));
}
