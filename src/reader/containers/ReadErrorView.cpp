/*
 * Builds a column of one message label and three buttons around a centre point and passes each tap
 * on to a delegate. The constructor places everything from the label's centre, so create() only
 * picks the frame and attaches the view. The buttons share one background image, which
 * buttonImage() draws when the tool's cache has none. A tap runs onBtnEvent(), which asks
 * delegate() at that moment, so the delegate may be swapped or destroyed while the panel is up.
 */
#include "reader/containers/ReadErrorView.h"

#include "core/toolbox/LCCommonTool.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/views/image.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr double kWidth = 200;
constexpr double kHeight = 40;
constexpr double kGap = 20;

} // namespace

ReadErrorView *ReadErrorView::create(kit::View *parent)
{
    const QRectF bounds = parent->bounds();
    // Half of the 200 point side comes off the centre: a 390 x 844 parent has its centre at (195,
    // 422), which gives the origin (95, 322).
    auto *view = new ReadErrorView(QRectF(bounds.center() - QPointF(100, 100), QSizeF(200, 200)));
    parent->addSubview(view);
    return view;
}

QImage ReadErrorView::buttonImage()
{
    LCCommonTool &tool = LCCommonTool::sharedInstance();
    const QString key = QStringLiteral("readErrorViewBtnImg");
    QImage image = kit::imageOf(tool.getCacheByType(QString(), key));
    if (!image.isNull()) return image;
    const double scale = 3;
    image = QImage(int(kWidth * scale), int(kHeight * scale), QImage::Format_ARGB32_Premultiplied);
    // A new QImage starts with undefined pixels, and the rounded corners leave some of them
    // unpainted.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image's ratio is changed and the image is
        // cached.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, kWidth, kHeight), 5, 5);
        p.fillPath(path, QColor::fromRgbF(252 / 255.0, 148 / 255.0, 38 / 255.0));
    }
    image.setDevicePixelRatio(scale);
    tool.setCache(kit::imageValue(image), QString(), key);
    return image;
}

ReadErrorView::ReadErrorView(const QRectF &frame, kit::View *parent) : kit::View(frame, parent)
{
    setAutoresizingMask(kit::FlexibleLeftMargin | kit::FlexibleRightMargin |
                        kit::FlexibleTopMargin | kit::FlexibleBottomMargin);
    // The label sits 120 points above the panel's centre, above a 200 point panel's top
    // edge. Views clip their subviews here, so the panel grows upwards to hold it; the
    // label and buttons stay where the panel's centre puts them.
    const QPointF labelCentre(frame.center().x(), frame.center().y() - 2 * (kHeight + kGap));
    // For a panel from 322 to 522 the label's centre is 302 and its top edge 282, so the frame
    // becomes 240 points high.
    const double top = std::min(frame.top(), labelCentre.y() - kHeight / 2);
    setFrame(QRectF(frame.left(), top, frame.width(), frame.bottom() - top));
    const QPointF origin(frame.left(), top);

    m_titleLb = new kit::Label(this);
    m_titleLb->setFrame(
        QRectF(labelCentre - origin - QPointF(kWidth / 2, kHeight / 2), QSizeF(kWidth, kHeight)));
    m_titleLb->setNumberOfLines(2);
    m_titleLb->setAlignment(Qt::AlignCenter);
    m_titleLb->setAdjustsFontSizeToFitWidth(true, 0.7);
    QFont font = m_titleLb->font();
    font.setPixelSize(15);
    m_titleLb->setFont(font);
    m_titleLb->setTextColor(QColor(128, 128, 128));

    const QImage background = buttonImage();
    const QString titles[] = {QStringLiteral("重试"), QStringLiteral("换源"),
                              QStringLiteral("返回")};
    for (int i = 0; i < 3; ++i) {
        auto *button = new kit::Button(kit::Button::Custom, this);
        // With the panel's centre at 422 the buttons are centred at 362, 422 and 482.
        const QPointF c(labelCentre.x(), labelCentre.y() + (kHeight + kGap) * (i + 1));
        button->setFrame(
            QRectF(c - origin - QPointF(kWidth / 2, kHeight / 2), QSizeF(kWidth, kHeight)));
        button->setTag(kRetryTag + i);
        button->setTitle(titles[i]);
        button->setTitleColor(Qt::white);
        button->setBackgroundImage(background);
        button->addTarget(kit::TouchUpInside, [this](kit::Control *control) {
            onBtnEvent(static_cast<kit::Button *>(control));
        });
    }
}

ReadErrorViewDelegate *ReadErrorView::delegate() const
{
    // The flag tells a QObject delegate that has died from one that never was a QObject, whose raw
    // pointer is returned unchecked and must outlive its use here.
    return m_delegateTracked && !m_delegateObject ? nullptr : m_delegate;
}

void ReadErrorView::setDelegate(ReadErrorViewDelegate *delegate)
{
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<QObject *>(delegate);
    m_delegateTracked = m_delegateObject != nullptr;
}

void ReadErrorView::onBtnEvent(kit::Button *button)
{
    if (ReadErrorViewDelegate *d = delegate()) d->readErrorViewDelegateBtnEvent(button);
}
