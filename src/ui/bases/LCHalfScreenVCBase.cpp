/*
 * Lays out a half-height sheet from the bottom of the screen upwards: close bar, list, header.
 * loadView() picks between createView() and a list that fills the view, so forbidHalfScreen has to
 * be set before the view loads. The close bar and a tap above the header both end in
 * onBackEvent(), while header buttons go to onHeaderBtnEvent().
 */
#include "ui/bases/LCHalfScreenVCBase.h"

#include "platform/kit/application/device_profile.h"
#include "platform/kit/application/window.h"

#include <QFontMetricsF>

namespace {

constexpr double kBarHeight = 44;
constexpr double kHighestHeaderShare = 0.3;

} // namespace

LCHalfScreenVCBase::~LCHalfScreenVCBase()
{
    // The recognizer holds this screen as its delegate, so the link is cut before the screen is
    // gone.
    if (m_tap) m_tap->setDelegate(nullptr);
}

void LCHalfScreenVCBase::loadView()
{
    LCScrollViewControllerBase::loadView();
    if (!m_forbidHalfScreen)
        createView();
    else
        scrollView()->setFrame(view()->bounds());
}

void LCHalfScreenVCBase::viewDidLoad()
{
    // The base paints the app's background colour here, so the dimming must come after it or it
    // would be painted over.
    LCScrollViewControllerBase::viewDidLoad();
    // The screen above the sheet stays visible, dimmed (present over the full screen).
    if (!m_forbidHalfScreen) view()->setBackgroundColor(QColor(0, 0, 0, 102));
}

void LCHalfScreenVCBase::createView()
{
    const kit::DeviceProfile &profile = kit::DeviceProfile::current();
    const double H = profile.size.height();
    const double W = profile.size.width();
    const double B = profile.safeArea.bottom;
    // A height of zero or less becomes the whole screen height, which is sure to hit the limit
    // below and so yields the tallest list allowed.
    if (scrollViewHeight <= 0) scrollViewHeight = float(H);
    const double c = B + kBarHeight;
    double y = H - c - kBarHeight - scrollViewHeight;
    // With H 800 and B 34, c is 78. A wanted height of 300 gives y = 378; a height of 800 gives y
    // = -122, so y becomes 240 and the list shrinks to 438.
    if (y < kHighestHeaderShare * H) {
        y = kHighestHeaderShare * H;
        scrollViewHeight = float(H - kHighestHeaderShare * H - c - kBarHeight);
    }

    m_header = new kit::View(QRectF(0, y, W, kBarHeight), view());
    m_header->setBackgroundColor(Qt::white);
    m_header->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleTopMargin);
    m_titleLabel = new kit::Label(QRectF(15, 0, 200, kBarHeight), m_header);
    m_titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_titleLabel->setTextColor(QColor(102, 102, 102));
    m_titleLabel->setFont(kit::systemFont(15));
    m_titleLabel->setBackgroundColor(Qt::white);

    // From the right edge leftwards, 10 points between titles, 5 from the edge.
    const QFontMetricsF metrics(m_titleLabel->font());
    double x = W - 5;
    for (int i = 0; i < arrHeaderBtnTitle.size(); ++i) {
        const double w = metrics.horizontalAdvance(arrHeaderBtnTitle.at(i));
        // With W 375 and two titles 30 wide, the buttons are 40 wide and start at 330 and 290.
        x -= w + 10;
        auto *button = new kit::Button(kit::Button::Custom, m_header);
        button->setFrame(QRectF(x, 0, w + 10, kBarHeight));
        button->setTitle(arrHeaderBtnTitle.at(i));
        button->setTitleColor(m_titleLabel->textColor());
        button->setTitleColor(Qt::red, kit::StateHighlighted);
        button->setTitleFont(m_titleLabel->font());
        button->setAutoresizingMask(kit::FlexibleLeftMargin);
        button->setTag(i);
        button->addTarget(kit::TouchUpInside,
                          [this, button](kit::Control *) { onHeaderBtnEvent(button); });
    }

    kit::ScrollView *content = scrollView();
    content->setFrame(QRectF(0, y + kBarHeight, W, scrollViewHeight));
    content->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleTopMargin);
    content->setBackgroundColor(Qt::white);

    m_close = new kit::Button(kit::Button::Custom, view());
    m_close->setFrame(QRectF(0, H - c, W, c));
    m_close->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleTopMargin);
    m_close->setBackgroundColor(Qt::white);
    m_close->setTitleFont(kit::systemFont(18));
    m_close->setTitleColor(QColor(17, 17, 17));
    m_close->setTitle(QStringLiteral("关闭"));
    // The title stands clear of the home indicator.
    m_close->contentEdgeInsets.bottom = B;
    m_close->addTarget(kit::TouchUpInside, [this](kit::Control *) { onBackEvent(); });

    // One device pixel in points, such as a third of a point at scale 3.
    const double line = 1 / profile.scale;
    auto *separator = new kit::View(QRectF(0, kBarHeight - line, W, line), m_header);
    separator->setAutoresizingMask(kit::FlexibleWidth);
    separator->setBackgroundColor(QColor(200, 199, 204, int(0.8 * 255)));

    m_tap = new kit::TapGestureRecognizer([this](kit::GestureRecognizer *) { onBackEvent(); });
    m_tap->setDelegate(this);
    view()->addGestureRecognizer(m_tap);
}

void LCHalfScreenVCBase::onHeaderBtnEvent(kit::Button *) {}

void LCHalfScreenVCBase::onBackEvent()
{
    dismissViewController(true);
}

bool LCHalfScreenVCBase::gestureRecognizerShouldReceiveTouch(kit::GestureRecognizer *,
                                                             const kit::Touch &touch)
{
    // Touches on the header or below it are refused, so they don't close the sheet; without a
    // header every touch is refused.
    return m_header && touch.locationInView(view()).y() < m_header->frame().top();
}
