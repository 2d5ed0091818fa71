/*
 * Builds an icon, a title, a hint and a column of buttons once, in the constructor, and places
 * them anew on each layout pass. fittingHeight() and layoutSubviews() both rest on textWidth() and
 * contentHeight(), so the height a caller reserves agrees with what is drawn. The gaps between the
 * parts are written out in contentHeight() and again in layoutSubviews(): a change to one has to
 * be made in the other.
 */
#include "ui/widgets/EmptyStateView.h"

#include "platform/kit/controls/controls.h"
#include "platform/kit/views/image.h"

namespace ui {

namespace {
constexpr double kButtonWidth = 200;
constexpr double kButtonHeight = 40;
constexpr double kSpacing = 12;
constexpr double kMargin = 16;
const QColor kTint(0, 122, 255);
} // namespace

EmptyStateView::EmptyStateView(char16_t glyph, const QString &title, const QString &hint,
                               std::vector<Action> actions, kit::View *parent)
    : kit::View(parent)
{
    auto *icon = new kit::ImageView(this);
    icon->setImage(kit::iconImage(glyph, 64, QColor(190, 190, 196)));
    icon->setSize(QSizeF(64, 64));
    m_icon = icon;
    m_title = new kit::Label(this);
    m_title->setText(title);
    m_title->setFont(kit::systemFont(17, true));
    m_title->setTextColor(QColor(60, 60, 67));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setNumberOfLines(0);
    m_hint = new kit::Label(this);
    m_hint->setText(hint);
    m_hint->setFont(kit::systemFont(14));
    m_hint->setTextColor(QColor(138, 138, 142));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setNumberOfLines(0);
    for (size_t i = 0; i < actions.size(); ++i) {
        auto *b = new kit::Button(kit::Button::Custom, this);
        b->setTitle(actions[i].title);
        b->setTitleFont(kit::systemFont(16, i == 0));
        // The first action is the main one: filled; the others are outlined.
        if (i == 0) {
            b->setBackgroundColor(kTint);
            b->setTitleColor(Qt::white);
        } else {
            b->setBorder(1, kTint);
            b->setTitleColor(kTint);
        }
        b->setTitleColor(QColor(200, 200, 204), kit::StateHighlighted);
        // Half the height, here 20 of 40, makes the ends of the button full half circles.
        b->setCornerRadius(kButtonHeight / 2);
        // The callable is copied into the handler, because the actions vector ends with the
        // constructor. An empty one leaves a button that does nothing when tapped.
        b->addTarget(kit::TouchUpInside, [run = actions[i].run](kit::Control *) {
            if (run) run();
        });
        m_buttons.push_back(b);
    }
}

QString EmptyStateView::title() const
{
    return m_title->text();
}

QString EmptyStateView::hint() const
{
    return m_hint->text();
}

void EmptyStateView::setHint(const QString &hint)
{
    m_hint->setText(hint);
    // A new hint may take more or fewer lines, which moves the title, the icon and the buttons
    // too.
    setNeedsLayout();
}

double EmptyStateView::textWidth(double width) const
{
    // Leaves 24 points on each side, up to 320 of text: a width of 300 gives 252, 400 gives 320,
    // and anything under 48 gives 0 instead of a negative width.
    return std::max(0.0, std::min(width - 48, 320.0));
}

double EmptyStateView::contentHeight(double textWidth) const
{
    const double titleHeight = m_title->sizeThatFits(QSizeF(textWidth, 0)).height();
    const double hintHeight =
        m_hint->text().isEmpty() ? 0 : m_hint->sizeThatFits(QSizeF(textWidth, 0)).height();
    double height = 64 + 16 + titleHeight + 8 + hintHeight;
    // With a title 20 high, a hint 17 high and two buttons this is 125 + 24 + 80 + 12 = 241. The
    // check also keeps the unsigned size() - 1 from wrapping round when there are no buttons.
    if (!m_buttons.empty())
        height += 24 + m_buttons.size() * kButtonHeight + (m_buttons.size() - 1) * kSpacing;
    return height;
}

double EmptyStateView::fittingHeight(double width) const
{
    return contentHeight(textWidth(width)) + 2 * kMargin;
}

void EmptyStateView::layoutSubviews()
{
    const QRectF b = bounds();
    const double textWidth = this->textWidth(b.width());
    const double titleHeight = m_title->sizeThatFits(QSizeF(textWidth, 0)).height();
    const double hintHeight =
        m_hint->text().isEmpty() ? 0 : m_hint->sizeThatFits(QSizeF(textWidth, 0)).height();
    const double height = contentHeight(textWidth);
    // A little above the middle, where the eye goes first; never above the top.
    double y = std::max(kMargin, (b.height() - height) / 2 - 24);
    m_icon->setFrame(QRectF((b.width() - 64) / 2, y, 64, 64));
    y += 64 + 16;
    m_title->setFrame(QRectF((b.width() - textWidth) / 2, y, textWidth, titleHeight));
    y += titleHeight + 8;
    m_hint->setFrame(QRectF((b.width() - textWidth) / 2, y, textWidth, hintHeight));
    y += hintHeight + 24;
    for (kit::Button *button : m_buttons) {
        button->setFrame(QRectF((b.width() - kButtonWidth) / 2, y, kButtonWidth, kButtonHeight));
        y += kButtonHeight + kSpacing;
    }
}

} // namespace ui
