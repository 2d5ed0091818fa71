/*
 * Turns mouse events into target-action calls and paints the basic controls with QPainter. A
 * press, drag and release run through Control, which updates its tracking and highlight flags,
 * calls the subclass's tracking hook and then sends the matching actions. Setters store a value
 * and ask for a repaint, and draw() works out fonts, colours and positions from the stored values.
 * Label shares one shaped text layout between measuring and painting, so a change that the layout
 * does not notice by itself has to drop it. Button picks its title, colours and images by the
 * state bits that Control computes.
 */
#include "platform/kit/controls/controls.h"

#include "platform/kit/application/device_profile.h"
#include "platform/kit/controls/gesture.h"
#include "platform/kit/views/image.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QTimer>

#include <cmath>

namespace kit {

// The size is set in pixels, so it does not follow the screen's dpi. It is rounded (14.5 gives 15)
// and held at 1 or more because Qt refuses a pixel size of zero.
QFont systemFont(double points, bool bold)
{
    QFont f;
    f.setPixelSize(qMax(1, qRound(points)));
    f.setBold(bold);
    return f;
}

// ---- Control

void Control::addTarget(int events, Action action)
{
    m_targets.emplace_back(events, std::move(action));
}

// Runs the actions whose mask shares a bit with the events, in the order they were added: one
// registered for TouchUpInside | TouchCancel runs on either.
void Control::sendActions(int events)
{
    // An action may delete this control. The guard is null then, and the loop stops before it
    // passes on a dead pointer.
    QPointer<Control> guard(this);
    // The loop walks a copy, so an action may add or remove targets; the change counts from the
    // next send.
    for (const auto &[mask, action] : std::vector(m_targets)) {
        if (!guard) return;
        if (mask & events) action(this);
    }
}

// The bits combine: a selected button under the mouse press has 1 | 4 = 5.
int Control::state() const
{
    int s = StateNormal;
    if (m_highlighted) s |= StateHighlighted;
    if (!isEnabled()) s |= StateDisabled;
    if (m_selected) s |= StateSelected;
    return s;
}

void Control::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void Control::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    update();
}

void Control::changeEvent(QEvent *e)
{
    // StateDisabled is read from isEnabled() and has no setter here, so this event is what
    // triggers its repaint.
    if (e->type() == QEvent::EnabledChange) update();
    View::changeEvent(e);
}

void Control::mousePressEvent(QMouseEvent *e)
{
    // An ignored press is offered to the parent widget by Qt.
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    // Set before the hook and the actions run, so both already see the control as tracking.
    m_tracking = true;
    m_inside = true;
    setHighlighted(true);
    beginTracking(e->position());
    sendActions(TouchDown);
}

void Control::mouseMoveEvent(QMouseEvent *e)
{
    if (!m_tracking) return;
    // The platform keeps a touch "inside" within a margin around the control.
    const bool inside = QRectF(rect()).adjusted(-70, -70, 70, 70).contains(e->position());
    // Remembered for the release, which goes by the last move and not by its own position. For a
    // control 100 wide, x from -70 to 170 counts as inside.
    m_inside = inside;
    setHighlighted(inside);
    continueTracking(e->position());
    sendActions(inside ? TouchDragInside : TouchDragOutside);
}

void Control::mouseReleaseEvent(QMouseEvent *e)
{
    if (!m_tracking) return;
    // Tracking and highlight end before the actions run, so a handler finds the control at rest.
    // The actions come last because one of them may delete the control.
    m_tracking = false;
    setHighlighted(false);
    endTracking(e->position(), m_inside);
    sendActions(m_inside ? TouchUpInside : TouchUpOutside);
}

// The gesture arena calls this when a recognizer takes the touch over. The later release finds
// m_tracking false and sends nothing, so a drag that becomes a scroll does not also press the
// button. endTracking() does not run on this path.
void Control::touchesCancelled()
{
    if (!m_tracking) return;
    m_tracking = false;
    setHighlighted(false);
    sendActions(TouchCancel);
}

// True makes the asking recognizer fail. Only a one-tap recognizer on another view is held off;
// double taps, pans and the control's own recognizers may still win.
bool Control::keepsTouchFrom(const GestureRecognizer *g) const
{
    auto *tap = dynamic_cast<const TapGestureRecognizer *>(g);
    return tap && tap->numberOfTapsRequired == 1 && tap->view() != this;
}

// ---- Label

void Label::setText(const QString &text)
{
    m_text = text;
    // textLayout() compares only the font and the width, so new text has to drop the layout here.
    dropLayout();
    update();
}

void Label::setFont(const QFont &font)
{
    m_font = font;
    dropLayout();
    update();
}

void Label::setTextColor(const QColor &color)
{
    m_color = color;
    update();
}

void Label::setAlignment(Qt::Alignment a)
{
    m_alignment = a;
    dropLayout();
    update();
}

void Label::setNumberOfLines(int lines)
{
    m_lines = lines;
    // One line is laid out without wrapping and several with it, and textLayout() does not compare
    // the line count.
    dropLayout();
    update();
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts, double minimumScaleFactor)
{
    m_adjusts = adjusts;
    m_minScale = minimumScaleFactor;
    // The layout can stay: a shrunken font differs from the cached one, which textLayout() does
    // notice.
    update();
}

// Tries pixel sizes one by one from the full size down until the text fits the frame's width. At
// 17 pixels with a factor of 0.5 the smallest is ceil(8.5) = 9; if even that is too wide it is
// returned anyway, and draw() cuts the text.
QFont Label::fittedFont() const
{
    if (!m_adjusts || m_lines != 1 || m_text.isEmpty()) return m_font;
    const double width = frame().width();
    QFont f = m_font;
    // pixelSize() is -1 for a font sized in points; the label's default of 17 is used then.
    const int full = m_font.pixelSize() > 0 ? m_font.pixelSize() : 17;
    const int smallest = qMax(1, int(std::ceil(full * m_minScale)));
    for (int px = full; px >= smallest; --px) {
        f.setPixelSize(px);
        if (QFontMetricsF(f).horizontalAdvance(m_text) <= width) return f;
    }
    f.setPixelSize(smallest);
    return f;
}

// The font and width are the key that textLayout() compares; height is the sum of the line heights
// and naturalWidth the widest line.
struct Label::TextLayout
{
    QFont font;
    double width = 0; // the wrapping width (single lines do not depend on it)
    QTextLayout layout;
    double height = 0;
    double naturalWidth = 0;
};

void Label::dropLayout()
{
    m_layout.reset();
}

// The reference holds until the next call with another font or width, or until dropLayout(), so
// callers use it at once and do not store it.
const Label::TextLayout &Label::textLayout(const QFont &font, double width) const
{
    const bool single = m_lines == 1;
    // Measuring may pass 1e6 as the width and painting the real one; ignoring it for single lines
    // lets both use the same layout.
    if (m_layout && m_layout->font == font && (single || m_layout->width == width))
        return *m_layout;
    auto l = std::make_shared<TextLayout>();
    l->font = font;
    l->width = width;
    // A line break in the text starts a new line (the text layout takes only this one).
    l->layout.setText(single ? m_text : QString(m_text).replace(u'\n', QChar::LineSeparator));
    l->layout.setFont(font);
    // Laid out from the left; draw() aligns each line within the label's width.
    QTextOption opt(Qt::AlignLeft);
    opt.setWrapMode(single ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    l->layout.setTextOption(opt);
    // Without this the layout discards its shaped glyphs after endLayout() and shapes them again
    // when painting.
    l->layout.setCacheEnabled(true);
    l->layout.beginLayout();
    for (;;) {
        QTextLine line = l->layout.createLine();
        if (!line.isValid()) break;
        if (single)
            line.setNumColumns(m_text.size());
        else
            line.setLineWidth(width);
        // Lines are stacked by their heights: three lines of 20 lie at 0, 20 and 40.
        line.setPosition(QPointF(0, l->height));
        l->height += line.height();
        l->naturalWidth = std::max(l->naturalWidth, line.naturalTextWidth());
    }
    l->layout.endLayout();
    m_layout = std::move(l);
    return *m_layout;
}

// Measures with the full font, not the shrunken one. A width of zero or less means no limit, and
// empty text still takes the height of one line.
QSizeF Label::sizeThatFits(const QSizeF &size) const
{
    const QFontMetricsF fm(m_font);
    if (m_text.isEmpty()) return QSizeF(0, std::ceil(fm.height()));
    const double width = size.width() > 0 ? size.width() : 1e6;
    const TextLayout &l = textLayout(m_font, width);
    double height = l.height;
    if (m_lines > 0) height = std::min(height, fm.lineSpacing() * m_lines);
    if (m_lines == 1) height = fm.height();
    // Rounded up, so that a label given this size does not lose its last word to a fraction of a
    // pixel.
    return QSizeF(std::ceil(std::min(l.naturalWidth, width)), std::ceil(height));
}

void Label::sizeToFit()
{
    // The present width is the limit: a label 100 wide does not grow past 100, while one of width
    // 0 takes the text's natural width.
    setSize(sizeThatFits(frame().size()));
}

void Label::draw(QPainter &p, const QRectF &rect)
{
    if (m_text.isEmpty()) return;
    const QFont font = fittedFont();
    const TextLayout &l = textLayout(font, rect.width());
    // The lines that fit the height (at least one) and the number of lines allowed.
    int shown = 0;
    double height = 0;
    const int count = l.layout.lineCount();
    while (shown < count && (m_lines <= 0 || shown < m_lines)) {
        const double h = l.layout.lineAt(shown).height();
        // With lines of 20 and a height of 50, two are shown, as a third would need 60. The first
        // line is exempt, so a label that is too low still shows something.
        if (shown > 0 && height + h > rect.height()) break;
        height += h;
        ++shown;
    }
    // Stays 0 for top alignment; a block of 40 centred in a height of 100 starts at 30.
    double y = 0;
    if (m_alignment & Qt::AlignVCenter)
        y = (rect.height() - height) / 2;
    else if (m_alignment & Qt::AlignBottom)
        y = rect.height() - height;
    p.setPen(m_color);
    p.setFont(font);
    const Qt::Alignment h = m_alignment & Qt::AlignHorizontal_Mask;
    for (int i = 0; i < shown; ++i) {
        const QTextLine line = l.layout.lineAt(i);
        const bool last = i + 1 == shown;
        const int end = line.textStart() + line.textLength();
        const double lineY = y + line.y() - l.layout.lineAt(0).y();
        // Text is left over when more lines follow, or when a single unwrapped line is wider than
        // the label. The 0.01 absorbs rounding.
        if (last && (end < m_text.size() || line.naturalTextWidth() > rect.width() + 0.01)) {
            // The last line shown ends in an ellipsis when text is left over.
            const QString rest = m_text.mid(line.textStart()).simplified();
            // The rest runs to the end of the text, with its line breaks turned into spaces, so
            // the cut falls at the label's width and not at the wrap.
            const QString cut = QFontMetricsF(font).elidedText(rest, Qt::ElideRight, rect.width());
            p.drawText(QRectF(0, lineY, rect.width(), line.height()), int(h) | Qt::AlignVCenter,
                       cut);
            continue;
        }
        // Lines are laid out from x = 0; alignment moves them within the width.
        double x = 0;
        if (h & Qt::AlignRight)
            x = rect.width() - line.naturalTextWidth();
        else if (h & Qt::AlignHCenter)
            x = (rect.width() - line.naturalTextWidth()) / 2;
        // QTextLine::draw() adds the line's own position to the point, so it is taken off here.
        line.draw(&p, QPointF(x - line.x(), lineY - line.y()));
    }
}

// ---- Button

Button::Button(Type type, View *parent) : Control(parent), m_type(type)
{
    // The mouse shows what can be clicked.
    setCursor(Qt::PointingHandCursor);
    // Starting from the tint lets setTintColor() see later that no title colour was set by hand.
    if (type == System)
        m_titleColors[StateNormal] = m_tint;
    else
        m_titleColors[StateNormal] = Qt::white;
}

// Goes from the exact state to the plainest: a selected and highlighted button (5) tries 5, then
// 4, then 1, and at last the normal value, which is a default-made one if nothing was set.
template <class T> T Button::forState(const QMap<int, T> &m) const
{
    const int s = state();
    for (int key : {s, s & ~StateHighlighted, s & StateSelected, s & StateHighlighted}) {
        auto it = m.constFind(key);
        if (it != m.cend()) return it.value();
    }
    return m.value(StateNormal);
}

void Button::setTitle(const QString &title, int state)
{
    m_titles[state] = title;
    update();
}

QString Button::title(int state) const
{
    // Asks for exactly this state, without the fallback that currentTitle() has.
    return m_titles.value(state);
}

QString Button::currentTitle() const
{
    return forState(m_titles);
}

void Button::setTitleColor(const QColor &color, int state)
{
    m_titleColors[state] = color;
    update();
}

QColor Button::currentTitleColor() const
{
    QColor c = forState(m_titleColors);
    if (m_type == System && (state() & StateHighlighted)) c.setAlphaF(c.alphaF() * 0.3);
    // A colour set for the disabled state is used as given; a borrowed one is faded to 35 percent.
    if (!isEnabled() && !m_titleColors.contains(StateDisabled)) c.setAlphaF(c.alphaF() * 0.35);
    return c;
}

void Button::setImage(const QImage &image, int state)
{
    m_images[state] = image;
    update();
}

QImage Button::currentImage() const
{
    return forState(m_images);
}

void Button::setBackgroundImage(const QImage &image, int state)
{
    m_backgrounds[state] = image;
    update();
}

void Button::setTitleFont(const QFont &font)
{
    m_font = font;
    update();
}

void Button::setTitleMinimumScaleFactor(double factor)
{
    m_minScale = factor;
    update();
}

void Button::setTintColor(const QColor &color)
{
    // The title follows the tint only while it still equals the old one, so the comparison has to
    // come before m_tint changes.
    if (m_type == System && m_titleColors.value(StateNormal) == m_tint)
        m_titleColors[StateNormal] = color;
    m_tint = color;
    update();
}

QSizeF Button::sizeThatFits() const
{
    const QImage img = currentImage();
    // Pixels divided by the pixel ratio give points: 88 pixels at a ratio of 2 are 44.
    const QSizeF imgSize = img.isNull() ? QSizeF() : QSizeF(img.size()) / img.devicePixelRatio();
    const QFontMetricsF fm(m_font);
    const QString t = currentTitle();
    const double tw = t.isEmpty() ? 0 : fm.horizontalAdvance(t);
    const double w = imgSize.width() + tw + contentEdgeInsets.left + contentEdgeInsets.right;
    const double h = std::max(imgSize.height(), t.isEmpty() ? 0.0 : fm.height()) +
                     contentEdgeInsets.top + contentEdgeInsets.bottom;
    return QSizeF(std::ceil(w), std::ceil(h));
}

void Button::setContentHorizontalAlignment(Qt::Alignment a)
{
    m_hAlign = a;
    update();
}

// Paints the background, then image and title as one run placed by m_hAlign, then the press shade.
void Button::draw(QPainter &p, const QRectF &rect)
{
    const QImage bg = forState(m_backgrounds);
    if (!bg.isNull()) p.drawImage(rect, bg);
    const QRectF content = insetRect(rect, contentEdgeInsets);
    QImage img = currentImage();
    if (!img.isNull() && (isTemplateImage(img) || m_type == System))
        img = tinted(img, isEnabled() ? m_tint : QColor(160, 160, 160));
    const QSizeF imgSize = img.isNull() ? QSizeF() : QSizeF(img.size()) / img.devicePixelRatio();
    const QString title = currentTitle();
    QFont font = m_font;
    const QFontMetricsF fm0(font);
    const double room =
        content.width() - imgSize.width() - titleEdgeInsets.left - titleEdgeInsets.right;
    double tw = title.isEmpty() ? 0 : fm0.horizontalAdvance(title);
    // A title of 200 with room for 150 gets a factor of 0.75, so a 16-pixel font becomes 12. The
    // factor does not go below m_minScale; what is still too wide is elided further down.
    if (m_minScale > 0 && tw > room && tw > 0) {
        const double factor = std::max(m_minScale, room / tw);
        font.setPixelSize(qMax(1, int(std::floor(m_font.pixelSize() * factor))));
        tw = QFontMetricsF(font).horizontalAdvance(title);
    }
    tw = std::min(tw, std::max(0.0, room));
    const double total = imgSize.width() + tw;
    double x = content.x() + (content.width() - total) / 2;
    if (m_hAlign & Qt::AlignLeft)
        x = content.x();
    else if (m_hAlign & Qt::AlignRight)
        x = content.right() - total;
    if (!img.isNull()) {
        QRectF ir(QPointF(x, content.center().y() - imgSize.height() / 2), imgSize);
        // The image insets change only the drawn rectangle; x moves on by the full image width, so
        // the title stays where it is.
        p.drawImage(insetRect(ir, imageEdgeInsets), img);
        x += imgSize.width();
    }
    if (!title.isEmpty()) {
        p.setFont(font);
        p.setPen(currentTitleColor());
        const QRectF tr = insetRect(QRectF(x, content.y(), tw, content.height()), titleEdgeInsets);
        p.drawText(tr, Qt::AlignCenter,
                   QFontMetricsF(font).elidedText(title, Qt::ElideRight, tr.width() + 0.5));
    }
    // Press feedback for a bare title; System buttons fade the title in currentTitleColor()
    // instead.
    if (m_type == Custom && (state() & StateHighlighted) && img.isNull() && bg.isNull())
        p.fillRect(rect, QColor(0, 0, 0, 30));
}

// ---- ImageView

ImageView::ImageView(const QImage &image, View *parent) : View(parent), m_image(image)
{
    setSize(imageSize());
}

void ImageView::setImage(const QImage &image)
{
    m_image = image;
    // drawsOpaque() depends on the image, so its answer may have changed.
    updateOpaque();
    update();
}

void ImageView::setContentMode(ContentMode mode)
{
    m_mode = mode;
    updateOpaque();
    update();
}

void ImageView::setTintColor(const QColor &color)
{
    m_tint = color;
    update();
}

QSizeF ImageView::imageSize() const
{
    return m_image.isNull() ? QSizeF() : QSizeF(m_image.size()) / m_image.devicePixelRatio();
}

QRectF ImageView::placed(const QRectF &rect) const
{
    const QSizeF s = imageSize();
    QRectF target = rect;
    switch (m_mode) {
    case ContentMode::ScaleToFill:
        break;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        // A 200 by 100 image in a 100 by 100 view becomes 100 by 50 when fitted and stays 200 by
        // 100 when filling, centred either way.
        const QSizeF fitted = s.scaled(rect.size(), m_mode == ContentMode::ScaleAspectFit
                                                        ? Qt::KeepAspectRatio
                                                        : Qt::KeepAspectRatioByExpanding);
        target = QRectF(QPointF(), fitted);
        target.moveCenter(rect.center());
        break;
    }
    default: {
        target = QRectF(QPointF(), s);
        target.moveCenter(rect.center());
        if (m_mode == ContentMode::Top)
            target.moveTop(0);
        else if (m_mode == ContentMode::Bottom)
            target.moveBottom(rect.bottom());
        else if (m_mode == ContentMode::Left)
            target.moveLeft(0);
        else if (m_mode == ContentMode::Right)
            target.moveRight(rect.right());
        break;
    }
    }
    return target;
}

bool ImageView::drawsOpaque() const
{
    // A picture without alpha that covers the whole widget (drawing is clipped to the frame).
    if (m_image.isNull() || m_image.hasAlphaChannel() || isTemplateImage(m_image)) return false;
    const QRectF frameRect(QPointF(), frame().size());
    const QRectF widget(rect());
    // A fitted picture that leaves bars at the sides fails this test.
    return frameRect.contains(widget) && placed(frameRect).contains(widget);
}

void ImageView::draw(QPainter &p, const QRectF &rect)
{
    if (m_image.isNull()) return;
    const QImage img = isTemplateImage(m_image) ? tinted(m_image, m_tint) : m_image;
    const QRectF target = placed(rect);
    p.save();
    // A filling or unscaled picture can reach beyond the view.
    p.setClipRect(rect);
    if (!drawPixelForPixel(p, target, img)) p.drawImage(target, img);
    p.restore();
}

// ---- ActivityIndicator

ActivityIndicator::ActivityIndicator(Style style, View *parent)
    : View(parent), m_style(style), m_color(style == White ? Qt::white : Qt::gray)
{
    const double side = style == Large ? 37 : 20;
    setSize(QSizeF(side, side));
    setHidden(true);
    setUserInteractionEnabled(false);
}

void ActivityIndicator::setColor(const QColor &c)
{
    m_color = c;
    update();
}

void ActivityIndicator::startAnimating()
{
    if (m_animating) return;
    m_animating = true;
    setHidden(false);
    // Made on the first start and reused later, so the tick is connected once. Twelve steps of 80
    // ms make a turn of 960 ms.
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setInterval(80);
        connect(m_timer, &QTimer::timeout, this, [this] {
            m_phase = (m_phase + 1) % 12;
            update();
        });
    }
    m_timer->start();
}

void ActivityIndicator::stopAnimating()
{
    m_animating = false;
    if (m_timer) m_timer->stop();
    if (hidesWhenStopped) setHidden(true);
}

void ActivityIndicator::draw(QPainter &p, const QRectF &rect)
{
    const QPointF c = rect.center();
    const double r = std::min(rect.width(), rect.height()) / 2;
    for (int i = 0; i < 12; ++i) {
        QColor col = m_color;
        // Alpha runs from 0.25 to 1 around the circle. At phase 3, spoke 3 is the faintest and
        // spoke 2, with (2 - 3 + 12) % 12 = 11, the strongest; adding 12 keeps the remainder from
        // going negative.
        col.setAlphaF(0.25 + 0.75 * (((i - m_phase + 12) % 12) / 11.0));
        p.save();
        p.translate(c);
        p.rotate(i * 30.0);
        p.setPen(QPen(col, r * 0.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -r * 0.45), QPointF(0, -r * 0.9));
        p.restore();
    }
}

} // namespace kit
