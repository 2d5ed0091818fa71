/*
 * Paints the controller's video frames and lays a bar of playback controls over them. Frames go
 * from the controller's sink straight to the surface, while button and seek bar events go to the
 * controller's player or to the callbacks the owner sets. State comes back through updateControls,
 * run by a timer and by stateChanged. Seeking spans several events, tied together by m_dragging,
 * m_seekSerial and m_heldTarget. The controls are made in viewDidLoad and found again by tag. The
 * controller is not owned and must outlive the screen, since each tick reads it.
 */
#include "media/video/VideoPlayerVC.h"

#include "media/video/VideoReadPlayerCon.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/application/device_profile.h"
#include "platform/kit/controls/gesture.h"
#include "platform/kit/views/image.h"
#include "platform/kit/controls/value_controls.h"

#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QVideoSink>

#include <cmath>

namespace {

// Tags of the controls inside the player's view.
enum Tag { SurfaceTag = 1, BarTag, PlayTag, SeekTag, TimeTag, RateTag, FullTag };

constexpr char16_t kFullScreenGlyph = 0xF293;     // fullscreen
constexpr char16_t kExitFullScreenGlyph = 0xF294; // fullscreen-exit
constexpr double kButtonSize = 44;
constexpr double kTimeWidth = 96;
constexpr double kRateWidth = 48;
// Seconds either side of the held target within which updateControls takes the seek as arrived. At
// 2x the position moves 0.5 s per 250 ms tick, so a much narrower window could be stepped over.
constexpr double kHeldTolerance = 0.5;

// Drawn once per glyph and scale: the controls are refreshed several times a second.
QImage glyph(char16_t code)
{
    // The scale is part of the key so that a glyph is drawn afresh for a screen of another
    // density.
    static QHash<QPair<char16_t, double>, QImage> drawn;
    const double scale = kit::DeviceProfile::current().scale;
    QImage &image = drawn[qMakePair(code, scale)];
    if (image.isNull()) image = kit::iconImage(code, 26, Qt::white, scale);
    return image;
}

// As the rate sheet writes it: "1.0x", "0.75x".
QString rateTitle(float rate)
{
    const double r = double(rate);
    // The tolerance absorbs float rounding: 1.1f times ten is a hair over 11 and still gives
    // "1.1x", while 0.75 gives 7.5, half away from a whole number, and keeps two decimals.
    const bool tenths = std::abs(r * 10 - std::round(r * 10)) < 1e-4;
    return QString::number(r, 'f', tenths ? 1 : 2) + QLatin1Char('x');
}

} // namespace

// ---- VideoSurface

VideoSurface::VideoSurface(kit::View *parent) : kit::View(parent)
{
    setBackgroundColor(Qt::black);
}

void VideoSurface::setFrame(const QVideoFrame &frame)
{
    // An invalid frame is dropped, so the last picture stays up and is not counted again.
    if (!frame.isValid()) return;
    m_frame = frame;
    ++m_pictures;
    update();
}

// A 640x360 frame in an 800x600 surface scales to 800x450 and sits at (0, 75). The result is a
// null rectangle while there is no frame or either size is empty.
QRectF VideoSurface::pictureRect() const
{
    const QSizeF size = bounds().size();
    if (!m_frame.isValid() || size.isEmpty()) return {};
    QSizeF picture = QSizeF(m_frame.size());
    if (picture.isEmpty()) return {};
    picture.scale(size, Qt::KeepAspectRatio);
    return QRectF(
        QPointF((size.width() - picture.width()) / 2, (size.height() - picture.height()) / 2),
        picture);
}

void VideoSurface::draw(QPainter &p, const QRectF &)
{
    if (!m_frame.isValid()) return;
    QVideoFrame frame = m_frame;
    QVideoFrame::PaintOptions options;
    options.backgroundColor = Qt::black;
    frame.paint(&p, pictureRect(), options);
}

// ---- VideoPlayerVC

VideoPlayerVC::VideoPlayerVC(VideoReadPlayerCon *controller) : m_controller(controller)
{
    m_tick.setInterval(250);
    connect(&m_tick, &QTimer::timeout, this, &VideoPlayerVC::updateControls);
    // The signal can come before the view is loaded; updateControls returns early then.
    connect(m_controller, &VideoReadPlayerCon::stateChanged, this, &VideoPlayerVC::updateControls);
}

VideoPlayerVC::~VideoPlayerVC() = default;

// The cast is unchecked, here and in the accessors below: each tag must stay on the type
// viewDidLoad gives it.
VideoSurface *VideoPlayerVC::surface()
{
    return static_cast<VideoSurface *>(view()->viewWithTag(SurfaceTag));
}

kit::View *VideoPlayerVC::controlsBar()
{
    return view()->viewWithTag(BarTag);
}

kit::Button *VideoPlayerVC::playButton()
{
    return static_cast<kit::Button *>(view()->viewWithTag(PlayTag));
}

kit::Slider *VideoPlayerVC::seekBar()
{
    return static_cast<kit::Slider *>(view()->viewWithTag(SeekTag));
}

kit::Label *VideoPlayerVC::timeLabel()
{
    return static_cast<kit::Label *>(view()->viewWithTag(TimeTag));
}

kit::Button *VideoPlayerVC::rateButton()
{
    return static_cast<kit::Button *>(view()->viewWithTag(RateTag));
}

kit::Button *VideoPlayerVC::fullScreenButton()
{
    return static_cast<kit::Button *>(view()->viewWithTag(FullTag));
}

void VideoPlayerVC::viewDidLoad()
{
    kit::View *root = view();
    root->setBackgroundColor(Qt::black);
    root->setClipsToBounds(true);
    const QSizeF size = root->bounds().size();

    auto *surface = new VideoSurface(root);
    surface->setTag(SurfaceTag);
    // Qualified to name the base's setFrame, which places the view; the surface's own overload
    // takes a picture.
    surface->kit::View::setFrame(QRectF(QPointF(), size));
    surface->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
    QPointer<VideoSurface> guard(surface);
    // With the surface as context the connection ends when the surface is destroyed, though the
    // sink belongs to the controller and may live on.
    connect(m_controller->videoSink(), &QVideoSink::videoFrameChanged, surface,
            [guard](const QVideoFrame &frame) {
                if (guard) guard->setFrame(frame);
            });
    auto *tap = new kit::TapGestureRecognizer(
        [this](kit::GestureRecognizer *) { setControlsHidden(!controlsHidden()); });
    surface->addGestureRecognizer(tap);

    auto *bar =
        new kit::View(QRectF(0, size.height() - kBarHeight, size.width(), kBarHeight), root);
    bar->setTag(BarTag);
    bar->setBackgroundColor(QColor(0, 0, 0, 150));
    // Fixed height with a flexible top margin keeps the bar on the bottom edge when the view is
    // resized.
    bar->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleTopMargin);

    auto *play = new kit::Button(kit::Button::Custom, bar);
    play->setTag(PlayTag);
    play->setFrame(QRectF(4, 0, kButtonSize, kButtonSize));
    play->addTarget(kit::TouchUpInside, [this](kit::Control *) { togglePlay(); });

    auto *time = new kit::Label(bar);
    time->setTag(TimeTag);
    time->setFrame(QRectF(4 + kButtonSize, 0, kTimeWidth, kBarHeight));
    time->setFont(kit::systemFont(12));
    time->setTextColor(Qt::white);
    time->setAlignment(Qt::AlignCenter);

    const double right = size.width() - 4;
    auto *full = new kit::Button(kit::Button::Custom, bar);
    full->setTag(FullTag);
    full->setFrame(QRectF(right - kButtonSize, 0, kButtonSize, kButtonSize));
    full->setAutoresizingMask(kit::FlexibleLeftMargin);
    full->setImage(glyph(kFullScreenGlyph));
    full->addTarget(kit::TouchUpInside, [this](kit::Control *) {
        // Only asks for the opposite state; m_fullScreen changes when setFullScreen is called.
        if (onFullScreenTapped) onFullScreenTapped(!m_fullScreen);
    });

    auto *rate = new kit::Button(kit::Button::Custom, bar);
    rate->setTag(RateTag);
    rate->setFrame(QRectF(right - kButtonSize - kRateWidth, 0, kRateWidth, kBarHeight));
    rate->setAutoresizingMask(kit::FlexibleLeftMargin);
    rate->setTitleFont(kit::systemFont(14, true));
    rate->setTitleColor(Qt::white);
    rate->addTarget(kit::TouchUpInside, [this](kit::Control *) {
        if (onRateTapped) onRateTapped();
    });

    // The seek bar takes what the fixed controls leave. In a view 640 wide, right is 636, the rate
    // button starts at 544, and the bar runs from 148 to 536, 8 short of it.
    const double seekLeft = 4 + kButtonSize + kTimeWidth + 4;
    auto *seek = new kit::Slider(bar);
    seek->setTag(SeekTag);
    seek->setFrame(
        QRectF(seekLeft, 0, right - kButtonSize - kRateWidth - 8 - seekLeft, kBarHeight));
    seek->setAutoresizingMask(kit::FlexibleWidth);
    seek->minimumTrackTintColor = QColor(255, 255, 255);
    seek->maximumTrackTintColor = QColor(255, 255, 255, 90);
    seek->addTarget(kit::TouchDown, [this](kit::Control *) { onSeekBar(kit::TouchDown); });
    seek->addTarget(kit::ValueChanged, [this](kit::Control *) { onSeekBar(kit::ValueChanged); });
    // Letting go outside the bar counts as letting go on it, so both seek.
    seek->addTarget(kit::TouchUpInside | kit::TouchUpOutside,
                    [this](kit::Control *) { onSeekBar(kit::TouchUpInside); });
    seek->addTarget(kit::TouchCancel, [this](kit::Control *) { onSeekBar(kit::TouchCancel); });

    m_tick.start();
    // Must follow the creation of all the controls, because it reaches them by tag.
    updateControls();
}

void VideoPlayerVC::togglePlay()
{
    av::MediaBackend *player = m_controller->player();
    if (!player->hasItem()) return;
    // Any state but Paused counts as running, as in updateControls, so the button does what its
    // glyph shows.
    if (player->timeControl() == av::MediaBackend::TimeControl::Paused)
        player->play();
    else
        player->pause();
    updateControls();
}

void VideoPlayerVC::onSeekBar(int event)
{
    av::MediaBackend *player = m_controller->player();
    const double duration = player->durationSeconds();
    if (event == kit::TouchDown) {
        m_dragging = true;
        // Makes the callback of a seek still under way stale; otherwise it would clear m_dragging
        // under the thumb.
        ++m_seekSerial;
        return;
    }
    if (event == kit::TouchCancel) {
        // A cancelled drag seeks nowhere, and the refresh takes the bar off the abandoned place.
        m_dragging = false;
        updateControls();
        return;
    }
    // The slider's value is a fraction of the length: 0.25 of a 200 s video is 50 s.
    const double target = double(seekBar()->value()) * duration;
    if (event == kit::ValueChanged) {
        // Value changes also arrive from the tick (setValue does not send them) only while held.
        if (m_dragging)
            timeLabel()->setText(formatTime(target) + QStringLiteral(" / ") + formatTime(duration));
        return;
    }
    // Let go: the bar stays at the chosen place until the seek is done.
    if (!player->hasItem() || duration <= 0) {
        m_dragging = false;
        updateControls();
        return;
    }
    // m_dragging stays true past this point, which keeps updateControls off the bar. The callback
    // clears it only if no later touch or seek has raised the serial, and does nothing once the
    // screen is gone.
    const quint64 serial = ++m_seekSerial;
    m_heldTarget = target;
    QPointer<VideoPlayerVC> self(this);
    player->seek(target, [self, serial](bool) {
        if (!self || self->m_seekSerial != serial) return;
        self->m_dragging = false;
        self->updateControls();
    });
}

void VideoPlayerVC::updateControls()
{
    if (!isViewLoaded()) return;
    av::MediaBackend *player = m_controller->player();
    const bool running =
        player->hasItem() && player->timeControl() != av::MediaBackend::TimeControl::Paused;
    playButton()->setImage(glyph(running ? kit::icons::Pause : kit::icons::Play));
    rateButton()->setTitle(rateTitle(m_controller->playRate()));
    // The play glyph and rate above are refreshed even during a drag; only the bar and the time
    // are left alone.
    if (m_dragging) return;
    const double duration = player->durationSeconds();
    double current = std::min(player->currentSeconds(), duration);
    // The player reports the new position a little after its seek: until then the bar stays
    // where it was let go instead of jumping back.
    if (m_heldTarget >= 0) {
        // Let go at 50 s while the player still reports 12 s, the bar shows 50; once it reports
        // 50.3 the target is dropped and the real time shows again.
        if (!player->hasItem() || std::abs(current - m_heldTarget) < kHeldTolerance)
            m_heldTarget = -1;
        else
            current = m_heldTarget;
    }
    // A length of zero puts the bar at its start instead of dividing by it.
    seekBar()->setValue(duration > 0 ? float(current / duration) : 0.0f);
    timeLabel()->setText(formatTime(current) + QStringLiteral(" / ") + formatTime(duration));
}

bool VideoPlayerVC::controlsHidden() const
{
    // The accessor is not const, hence the cast. The bar's own hidden flag is the only record of
    // this state.
    return const_cast<VideoPlayerVC *>(this)->controlsBar()->hidden();
}

void VideoPlayerVC::setControlsHidden(bool hidden)
{
    controlsBar()->setHidden(hidden);
}

void VideoPlayerVC::setFullScreen(bool full)
{
    m_fullScreen = full;
    fullScreenButton()->setImage(glyph(full ? kExitFullScreenGlyph : kFullScreenGlyph));
}

QString VideoPlayerVC::formatTime(double seconds)
{
    // Fractions are cut off, and negative, infinite or NaN input counts as 0, giving "00:00".
    // 3725.9 becomes 3725, so h is 1, m is 62 % 60 = 2 and s is 5: "1:02:05".
    const qint64 whole = std::isfinite(seconds) && seconds > 0 ? qint64(seconds) : 0;
    const qint64 h = whole / 3600, m = (whole / 60) % 60, s = whole % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(h)
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
}
