#include "core/toolbox/LCCommonTool.h"

#include "platform/kit/controls/controls.h"
#include "platform/kit/application/device_profile.h"
#include "platform/kit/lists/scroll_view.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

// Text components of 0-255 scale by this factor, so 255 lands a hair above 1.
constexpr double kComponentScale = 0.003922;

QColor colorFromComponents(double r, double g, double b, double a)
{
    auto c = [](double v) { return std::clamp(v * kComponentScale, 0.0, 1.0); };
    return QColor::fromRgbF(float(c(r)), float(c(g)), float(c(b)), float(std::clamp(a, 0.0, 1.0)));
}

int hexValue(const QString &two)
{
    bool ok = false;
    const int v = two.toInt(&ok, 16);
    return ok ? v : 0;
}

} // namespace

QImage LCCommonTool::reSizeImage(const QImage &image, const QSizeF &toSize, bool opaque, bool force,
                                 double scale)
{
    if (image.isNull()) return QImage();
    if (toSize.width() == 0 || toSize.height() == 0) return image;
    const QSizeF own = QSizeF(image.size()) / image.devicePixelRatio();
    if (!force && own == toSize) return image;
    if (scale <= 0) scale = kit::DeviceProfile::current().scale;
    QImage out((toSize * scale).toSize().expandedTo(QSize(1, 1)),
               opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(scale);
    out.fill(opaque ? Qt::white : Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(QPointF(0, 0), toSize), image);
    return out;
}

QImage LCCommonTool::reSizeImage(const QImage &image, const QSizeF &toSize, bool opaque, bool force)
{
    return reSizeImage(image, toSize, opaque, force, 0);
}

QImage LCCommonTool::imageWithView(kit::View *view, bool alpha)
{
    return view ? view->snapshot(!alpha) : QImage();
}

QImage LCCommonTool::imageWithView(kit::View *view, bool alpha, bool checkScrollView)
{
    if (checkScrollView) {
        if (auto *scrollView = dynamic_cast<kit::ScrollView *>(view))
            return imageWithScrollView(scrollView);
    }
    return imageWithView(view, alpha);
}

QImage LCCommonTool::imageWithScrollView(kit::ScrollView *scrollView)
{
    if (!scrollView) return {};
    // The whole content: laid out as if the view were as large as its content, then put back.
    const QPointF offset = scrollView->contentOffset();
    const QRectF frame = scrollView->frame();
    scrollView->setContentOffset(QPointF(0, 0), false);
    scrollView->setFrame(QRectF(QPointF(0, 0), scrollView->contentSize()));
    const QImage image = scrollView->snapshot(false);
    scrollView->setFrame(frame);
    scrollView->setContentOffset(offset, false);
    return image;
}

QImage LCCommonTool::imageWithColor(const QColor &color, const QSizeF &size)
{
    QImage img(size.toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    img.fill(color);
    return img;
}

// The dark-model colours of the device facts carry the same components; until that service
// offers its own, both forms give the plain colour.
QColor LCCommonTool::colorWithHexString(const QString &hex, bool)
{
    QString s = hex.trimmed().toUpper();
    if (s.size() < 6) return QColor();
    if (s.startsWith(QLatin1String("0X"))) s = s.mid(2);
    if (s.startsWith(QLatin1Char('#'))) s = s.mid(1);
    if (s.size() != 6) return QColor();
    return colorFromComponents(hexValue(s.mid(0, 2)), hexValue(s.mid(2, 2)), hexValue(s.mid(4, 2)),
                               1);
}

QColor LCCommonTool::colorWithRgbString(const QString &rgb, bool)
{
    if (rgb.isEmpty()) return QColor();
    const QStringList parts = rgb.split(QLatin1Char(','));
    auto num = [&](int i) { return fnd::Value(parts[i].trimmed()).toDouble(); };
    if (parts.size() >= 3)
        return colorFromComponents(num(0), num(1), num(2), parts.size() > 3 ? num(3) : 1.0);
    if (parts.size() == 1) return colorFromComponents(num(0), num(0), num(0), 1);
    return QColor();
}

QSizeF LCCommonTool::sizeWithFont(const QFont &font, const QString &string)
{
    const QFontMetricsF fm(font);
    return QSizeF(fm.horizontalAdvance(string), fm.height());
}

QSizeF LCCommonTool::sizeWithFont(const QFont &font, const QString &string,
                                  const QSizeF &constrainedToSize)
{
    const QFontMetricsF fm(font);
    return fm.boundingRect(QRectF(QPointF(0, 0), constrainedToSize), Qt::TextWordWrap, string)
        .size();
}

std::vector<kit::Button *> LCCommonTool::addBiaoQianToView(
    kit::View *view, const std::vector<kit::Button *> &existBtns, const fnd::Array &data,
    const QString &key, const QFont &font, std::function<void(kit::Control *)> action,
    const QPointF &beginPos, double btnHeight, double titleToBorderWidth, double horizontalInterval,
    double verticalInteral, const QList<QColor> &bgColors, const QList<QColor> &textColors,
    double cornerRadius, double borderWidth, const QColor &borderColor)
{
    std::vector<kit::Button *> buttons = existBtns;
    if (!view) return buttons;
    while (qsizetype(buttons.size()) < data.size()) {
        auto *b = new kit::Button(kit::Button::Custom);
        b->setTitleColor(Qt::red, kit::StateHighlighted);
        if (action) b->addTarget(kit::TouchUpInside, action);
        b->setTitleFont(font);
        view->addSubview(b);
        if (bgColors.size() == 1) b->setBackgroundColor(bgColors.first());
        if (textColors.size() == 1) b->setTitleColor(textColors.first());
        buttons.push_back(b);
    }
    const double width = view->frame().width();
    const double reserve = kit::DeviceProfile::current().isPad() ? 50 : 0;
    const QString titleKey = key.isEmpty() ? QStringLiteral("cf_title") : key;
    QRectF previous;
    for (size_t i = 0; i < buttons.size(); ++i) {
        kit::Button *b = buttons[i];
        b->setTag(int(i));
        if (qsizetype(i) >= data.size()) {
            b->setHidden(true);
            continue;
        }
        b->setHidden(false);
        const fnd::Value item = data.at(qsizetype(i));
        const fnd::Value titleValue = item.isDict() ? item.dict().value(titleKey) : item;
        const QString title =
            titleValue.isNonEmptyText() ? titleValue.text() : QStringLiteral("error");
        if (b->title() != title) b->setTitle(title);
        if (bgColors.size() >= 2) b->setBackgroundColor(bgColors[qsizetype(i) % bgColors.size()]);
        if (textColors.size() >= 2) b->setTitleColor(textColors[qsizetype(i) % textColors.size()]);
        double w = sizeWithFont(b->titleFont(), title).width() + 2 * titleToBorderWidth;
        if (w > width - reserve - beginPos.x()) {
            w = width - 2 * beginPos.x();
            b->setTitleMinimumScaleFactor(0.8);
        }
        QPointF origin = beginPos;
        if (i > 0) {
            origin = QPointF(previous.right() + horizontalInterval, previous.top());
            if (previous.right() + horizontalInterval + w + reserve > width)
                origin = QPointF(beginPos.x(), previous.top() + btnHeight + verticalInteral);
        }
        const QRectF frame(origin, QSizeF(w, btnHeight));
        previous = frame;
        if (frame == b->frame()) continue;
        if (frame.size() == b->frame().size()) {
            b->setCenter(frame.center());
        } else {
            b->setFrame(frame);
            b->setCornerRadius(cornerRadius);
            if (borderWidth > 0 && borderColor.isValid()) b->setBorder(borderWidth, borderColor);
        }
    }
    return buttons;
}

void LCCommonTool::runAnimation(kit::View *view, const QString &keyPath,
                                std::optional<double> fromValue, double toValue, double duration,
                                double repeatCount, const QString &key, bool run, bool saveOffset)
{
    if (!view) return;
    kit::Layer &layer = view->layer();
    if (!layer.animation(key)) {
        if (!run) return;
        kit::BasicAnimation a;
        a.keyPath = keyPath;
        a.fromValue = fromValue;
        a.toValue = toValue;
        a.duration = duration;
        a.repeatCount = repeatCount;
        a.removedOnCompletion = false;
        layer.addAnimation(key, a);
        layer.beginTime = 0;
        layer.speed = 1;
    } else if (!run) {
        if (layer.speed != 0) {
            const double paused = layer.convertTime(kit::Layer::mediaTime());
            layer.speed = 0;
            if (saveOffset) layer.timeOffset = paused;
        }
    } else if (layer.speed != 1) {
        const double paused = layer.timeOffset;
        layer.speed = 1;
        if (saveOffset) {
            layer.timeOffset = 0;
            layer.beginTime = 0;
            layer.beginTime = layer.convertTime(kit::Layer::mediaTime()) - paused;
        }
    }
    view->update();
}

void LCCommonTool::runRotationAnimation(kit::View *view, std::optional<double> fromValue,
                                        double toValue, double duration, double repeatCount,
                                        const QString &key, bool run, bool saveOffset)
{
    runAnimation(view, QStringLiteral("transform.rotation.z"), fromValue, toValue, duration,
                 repeatCount, key, run, saveOffset);
}

void LCCommonTool::runRotationAnimation(kit::View *view, std::optional<double> fromValue,
                                        double toValue, double duration, double repeatCount,
                                        const QString &key, bool saveOffset)
{
    runRotationAnimation(view, fromValue, toValue, duration, repeatCount, key, true, saveOffset);
}
