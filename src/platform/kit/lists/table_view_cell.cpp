/*
 * Builds, measures, lays out and paints one table row. Labels and the image view are created on
 * first request inside a content view, while the separator, grey selection fill, standard
 * accessories and editing controls are painted by the cell itself. layoutSubviews and draw work
 * from the same members, so the room one leaves free has to match what the other paints there. The
 * swipe offset shifts the content left and uncovers the buttons that the table has put in
 * m_actions.
 */
#include "platform/kit/lists/table_view_cell.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kit {

namespace {
const QColor kSelected(209, 209, 214);
const QColor kDetailGrey(138, 138, 142);
const QColor kChevron(196, 196, 199);
const QColor kTint(0, 122, 255);
constexpr double kMargin = 16;
constexpr double kAccessoryWidth = 20;
constexpr double kEditWidth = 38;
} // namespace

TableViewCell::TableViewCell(CellStyle style, const QString &reuseIdentifier)
    : m_style(style), m_reuseId(reuseIdentifier)
{
    setBackgroundColor(Qt::white);
    m_content = new View(this);
}

TableViewCell::~TableViewCell() = default;

// Creates the label on first use, so code inside the class tests m_text directly; calling this
// would give a cell without a title an empty one.
Label *TableViewCell::textLabel()
{
    if (!m_text) {
        m_text = new Label(m_content);
        m_text->setFont(systemFont(17));
        setNeedsLayout();
    }
    return m_text;
}

Label *TableViewCell::detailTextLabel()
{
    if (m_style == CellStyle::Default) return nullptr;
    if (!m_detail) {
        m_detail = new Label(m_content);
        if (m_style == CellStyle::Subtitle) {
            m_detail->setFont(systemFont(12));
            m_detail->setTextColor(kDetailGrey);
        } else {
            m_detail->setFont(systemFont(17));
            m_detail->setTextColor(kDetailGrey);
            m_detail->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        setNeedsLayout();
    }
    return m_detail;
}

ImageView *TableViewCell::imageView()
{
    if (!m_image) {
        m_image = new ImageView(m_content);
        m_image->setContentMode(ContentMode::ScaleAspectFit);
        setNeedsLayout();
    }
    return m_image;
}

// The standard accessory is painted, not held as a view, so a change needs a repaint as well as a
// layout for the narrower or wider content.
void TableViewCell::setAccessoryType(AccessoryType type)
{
    m_accessory = type;
    setNeedsLayout();
    update();
}

void TableViewCell::setAccessoryView(View *view)
{
    // Setting the same view again has to stop here, or the delete below would destroy the view
    // being set.
    if (m_accessoryView == view) return;
    delete m_accessoryView;
    m_accessoryView = view;
    if (view) addSubview(view);
    setNeedsLayout();
}

void TableViewCell::setSelected(bool selected, bool)
{
    if (m_selected == selected) return;
    m_selected = selected;
    // Selection and highlight share the background, so clearing one keeps it shown while the other
    // is still on.
    if (m_selectedBackground) m_selectedBackground->setHidden(!(m_selected || m_highlighted));
    update();
}

void TableViewCell::setHighlighted(bool highlighted, bool)
{
    if (m_highlighted == highlighted) return;
    m_highlighted = highlighted;
    if (m_selectedBackground) m_selectedBackground->setHidden(!(m_selected || m_highlighted));
    update();
}

void TableViewCell::setSelectedBackgroundView(View *view)
{
    delete m_selectedBackground;
    m_selectedBackground = view;
    if (view) {
        insertSubview(view, 0);
        view->setHidden(!(m_selected || m_highlighted));
        setNeedsLayout();
    }
}

void TableViewCell::prepareForReuse()
{
    if (m_text) m_text->setText(QString());
    if (m_detail) m_detail->setText(QString());
    if (m_image) m_image->setImage(QImage());
    setSelected(false);
    setHighlighted(false);
    setSwipeOffset(0);
}

// Text wraps in the width left after both margins and, with an image, after 44 for its side and
// gap. At width 320 that is 288, or 244 with an image. The minimum of 40 keeps the measuring width
// positive in a very narrow table.
double TableViewCell::heightForWidth(double width)
{
    layoutIfNeeded();
    const double textWidth =
        std::max(40.0, width - 2 * kMargin - (m_image && !m_image->image().isNull() ? 44 : 0));
    double h = 0;
    auto lines = [textWidth](Label *l) {
        return l && !l->text().isEmpty() ? l->sizeThatFits(QSizeF(textWidth, 1e6)).height() : 0.0;
    };
    if (m_style == CellStyle::Subtitle)
        h = lines(m_text) + lines(m_detail) + 2;
    else
        h = std::max(lines(m_text), m_style == CellStyle::Default ? 0.0 : lines(m_detail));
    // Adds 22 of vertical padding, rounds up so the text is not cut, and keeps at least 44: text
    // 20 high gives 44, text 24.3 high gives 47.
    return std::max(44.0, std::ceil(h + 22));
}

void TableViewCell::setEditing(bool editing, bool showsReorder, bool multiSelect)
{
    m_editing = editing;
    m_reorder = showsReorder;
    m_multiSelect = editing && multiSelect;
    setNeedsLayout();
    update();
}

void TableViewCell::setSwipeOffset(double offset)
{
    m_swipe = std::max(0.0, offset);
    // Closing can start inside the tap handler of one of these buttons, so they are deleted later,
    // not here. Hiding them and clearing the pointer takes them out of sight and out of the layout
    // at once.
    if (m_swipe == 0 && m_actions) {
        m_actions->deleteLater();
        m_actions->hide();
        m_actions = nullptr;
    }
    layoutSubviews();
    update();
}

void TableViewCell::layoutSubviews()
{
    const QSizeF size = frame().size();
    const double lead = m_editing ? kEditWidth : 0;
    const double trail = m_reorder ? 44 : 0;
    if (m_selectedBackground) m_selectedBackground->setFrame(QRectF(QPointF(0, 0), size));
    // The accessory takes room from the content only when neither the editing control nor the grip
    // shows. With width 320 and a chevron, right becomes 320 - 8 - 20 = 292.
    double right = size.width() - trail;
    if (m_accessoryView && !m_editing && !m_reorder) {
        const QSizeF a = m_accessoryView->frame().size();
        m_accessoryView->setFrame(QRectF(right - kMargin - a.width() - m_swipe,
                                         (size.height() - a.height()) / 2, a.width(), a.height()));
        m_accessoryView->setHidden(false);
        right -= kMargin + a.width();
    } else {
        if (m_accessoryView) m_accessoryView->setHidden(true);
        if (m_accessory != AccessoryType::None && !m_editing && !m_reorder)
            right -= kMargin / 2 + kAccessoryWidth;
    }
    // The content moves left by the swipe offset but keeps its width, so text does not wrap anew
    // during a swipe.
    m_content->setFrame(QRectF(lead - m_swipe, 0, right - lead, size.height()));
    // While swiped the content slides over the action buttons and must hide them; at rest
    // it stays clear so the selection colour painted by the cell shows through.
    const QColor contentColor = m_swipe > 0 ? backgroundColor() : QColor();
    if (m_content->backgroundColor() != contentColor) m_content->setBackgroundColor(contentColor);
    const double w = right - lead;
    double x = kMargin;
    if (m_image && !m_image->image().isNull()) {
        const double side = std::min(size.height() - 12, 30.0);
        m_image->setFrame(QRectF(x, (size.height() - side) / 2, side, side));
        x += side + 14;
    }
    const double textRight =
        w - (m_accessory != AccessoryType::None || m_accessoryView ? 6 : kMargin);
    // Title and detail are centred as one block. With height 60, title 21 and detail 15, top is
    // (60 - 21 - 15 - 2) / 2 = 11 and the detail starts at 34.
    if (m_style == CellStyle::Subtitle && m_text) {
        const bool hasDetail = m_detail && !m_detail->text().isEmpty();
        const double th = m_text->sizeThatFits(QSizeF(textRight - x, 1e6)).height();
        const double dh =
            hasDetail ? m_detail->sizeThatFits(QSizeF(textRight - x, 1e6)).height() : 0;
        const double top = (size.height() - th - dh - (hasDetail ? 2 : 0)) / 2;
        m_text->setFrame(QRectF(x, top, textRight - x, th));
        if (m_detail) m_detail->setFrame(QRectF(x, top + th + 2, textRight - x, dh));
    } else if ((m_style == CellStyle::Value1 || m_style == CellStyle::Value2) && m_detail) {
        // The detail is measured first and may take up to 60 percent; the title gets what is left
        // less a gap of 8. For 270 of room and a very wide detail that is 162 and at most 100. The
        // extra 1 leaves slack for fractional text widths.
        const double dw = std::min((textRight - x) * 0.6,
                                   m_detail->sizeThatFits(QSizeF(1e6, size.height())).width() + 1);
        const double tw =
            m_text ? std::min(textRight - x - dw - 8,
                              m_text->sizeThatFits(QSizeF(1e6, size.height())).width() + 1)
                   : 0;
        if (m_text) m_text->setFrame(QRectF(x, 0, std::max(0.0, tw), size.height()));
        m_detail->setFrame(QRectF(textRight - dw, 0, dw, size.height()));
    } else if (m_text) {
        m_text->setFrame(QRectF(x, 0, std::max(0.0, textRight - x), size.height()));
    }
    if (m_actions) {
        // The buttons fill exactly the uncovered strip in equal shares: an offset of 148 gives two
        // buttons 74 each.
        m_actions->setFrame(QRectF(size.width() - m_swipe, 0, m_swipe, size.height()));
        const auto buttons = m_actions->subviews();
        double bx = 0;
        const double each = buttons.empty() ? 0 : m_swipe / double(buttons.size());
        for (View *b : buttons) {
            b->setFrame(QRectF(bx, 0, each, size.height()));
            bx += each;
        }
    }
}

void TableViewCell::draw(QPainter &p, const QRectF &rect)
{
    if ((m_selected || m_highlighted) && m_selectionStyle != SelectionStyle::None &&
        !m_selectedBackground)
        p.fillRect(rect, kSelected);
    if (showsSeparator) {
        const double hair = 0.5;
        p.fillRect(QRectF(separatorInsetLeft, rect.height() - hair,
                          rect.width() - separatorInsetLeft - separatorInsetRight, hair),
                   separatorColor);
    }
    // With lead 38 the circle spans x 12 to 34, inside the strip that layoutSubviews clears.
    const double lead = m_editing ? kEditWidth : 0;
    if (m_editing) {
        // The editing control: a red minus to delete, or a selection circle.
        const QRectF c(lead / 2 - 11 + 4, rect.height() / 2 - 11, 22, 22);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_multiSelect) {
            if (m_selected) {
                p.setPen(Qt::NoPen);
                p.setBrush(kTint);
                p.drawEllipse(c);
                p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.drawPolyline(
                    QPolygonF({c.center() + QPointF(-5, 0), c.center() + QPointF(-1.5, 4),
                               c.center() + QPointF(5, -4)}));
            } else {
                p.setPen(QPen(kChevron, 1.5));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(c.adjusted(1, 1, -1, -1));
            }
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 59, 48));
            p.drawEllipse(c);
            p.fillRect(QRectF(c.center().x() - 6, c.center().y() - 1, 12, 2), Qt::white);
        }
    }
    if (m_reorder) {
        for (int i = -1; i <= 1; ++i)
            p.fillRect(QRectF(rect.width() - 32, rect.height() / 2 + i * 5 - 0.75, 18, 1.5),
                       kChevron);
    } else if (!m_editing && m_accessory != AccessoryType::None && !m_accessoryView) {
        // The swipe offset has to be subtracted here too, or the painted accessory would stay
        // behind while the content slides.
        paintAccessory(p, QRectF(rect.width() - kMargin / 2 - kAccessoryWidth - 4 - m_swipe, 0,
                                 kAccessoryWidth, rect.height()));
    }
}

// The shapes sit mostly right of the box centre, which keeps them clear of the content. At width
// 320 the box runs from 288 to 308 and the chevron from 300 to 306, while the content ends at 292.
void TableViewCell::paintAccessory(QPainter &p, const QRectF &box) const
{
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = box.center();
    switch (m_accessory) {
    case AccessoryType::DisclosureIndicator:
        p.setPen(QPen(kChevron, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({c + QPointF(2, -6.5), c + QPointF(8, 0), c + QPointF(2, 6.5)}));
        break;
    case AccessoryType::Checkmark:
        p.setPen(QPen(kTint, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({c + QPointF(-2, 0), c + QPointF(2.5, 5), c + QPointF(10, -6)}));
        break;
    case AccessoryType::DetailButton:
    case AccessoryType::DetailDisclosureButton: {
        const QRectF circle(c.x() - 4, c.y() - 11, 22, 22);
        p.setPen(QPen(kTint, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle);
        QFont f = systemFont(14, true);
        f.setItalic(false);
        p.setFont(f);
        p.drawText(circle, Qt::AlignCenter, QStringLiteral("i"));
        break;
    }
    case AccessoryType::None:
        break;
    }
}

} // namespace kit
