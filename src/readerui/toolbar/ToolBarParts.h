#pragma once
// Drawing helpers shared by the tool-bar builders (not for use outside readerui/toolbar).

#include "platform/kit/controls/controls.h"
#include "platform/kit/application/device_profile.h"
#include "platform/kit/views/image.h"
#include "platform/kit/controls/value_controls.h"

#include <QFontMetricsF>
#include <QPainter>

namespace readerui::toolbar_parts {

inline QColor white(int level)
{
    return QColor(level, level, level);
}
inline const QColor kSelectionRed(255, 59, 48);
inline const QColor kControlGrey = white(163);

inline bool notchScreen()
{
    const kit::DeviceProfile &p = kit::DeviceProfile::current();
    const double longSide = qMax(p.size.width(), p.size.height());
    const double shortSide = qMin(p.size.width(), p.size.height());
    return !p.isPad() && longSide > 2 * shortSide;
}

inline QSizeF pointSize(const QImage &image)
{
    const double dpr = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1;
    return QSizeF(image.width() / dpr, image.height() / dpr);
}

inline kit::View *line(kit::View *parent, const QRectF &frame, int level, int mask)
{
    auto *v = new kit::View(frame, parent);
    v->setBackgroundColor(white(level));
    v->setAutoresizingMask(mask);
    return v;
}

inline void styleSlider(kit::Slider *slider)
{
    slider->minimumTrackTintColor = QColor(200, 37, 21);
    slider->maximumTrackTintColor = white(44);
}

// The bottom bar's buttons: the image above the title, both centred, in the bar's upper
// 53 points (below them a notch screen keeps room for its home indicator).
class StackedButton final : public kit::Button
{
public:
    using kit::Button::Button;
    // The height the image and title are centred in, from the top, and the gap between them.
    double area = 53;
    double gap = 0;

protected:
    void draw(QPainter &p, const QRectF &rect) override
    {
        QImage img = currentImage();
        if (kit::isTemplateImage(img)) img = kit::tinted(img, tintColor());
        const QSizeF imgSize = pointSize(img);
        const QFontMetricsF fm(titleFont());
        const double titleHeight = fm.height();
        const double top = (qMin(rect.height(), area) - imgSize.height() - gap - titleHeight) / 2;
        p.drawImage(QRectF(QPointF(rect.center().x() - imgSize.width() / 2, top), imgSize), img);
        p.setFont(titleFont());
        p.setPen(currentTitleColor());
        p.drawText(
            QRectF(rect.left() - 20, top + imgSize.height() + gap, rect.width() + 40, titleHeight),
            Qt::AlignCenter, currentTitle());
    }
};

} // namespace readerui::toolbar_parts
