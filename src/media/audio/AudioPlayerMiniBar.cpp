/*
 * Draws a small floating bar above the root navigation view and lets the user control the active
 * audio reader from it. show() decides whether it is visible and calls attach(), which puts it on
 * the host view and sets the limits that moveBy() keeps to, so attach() has to come before any
 * drag. watch() connects one player controller, whose signals drive the cover's rotation, the play
 * icon and the progress ring. The buttons look up the active reader at each tap, so the bar keeps
 * no pointer to it.
 */
#include "media/audio/AudioPlayerMiniBar.h"

#include "core/device/LCDeviceInfoManager.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "media/audio/AudioImages.h"
#include "media/audio/AudioReadPlayerCon.h"
#include "media/audio/AudioReadVC.h"
#include "platform/av/mpris_service.h"
#include "platform/image/image_manager.h"
#include "platform/kit/views/animation.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/application/device_profile.h"
#include "platform/kit/controls/gesture.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "ui/bases/AppHost.h"
#include "ui/bases/UiServices.h"
#include "ui/widgets/LCRoundProgressView.h"

#include <numbers>
#include <QPainter>
#include <QPainterPath>

namespace {

// Reads null once the bar is destroyed, so sharedInstance() then builds a new one instead of
// returning a dead object.
QPointer<AudioPlayerMiniBar> g_bar;

// The root may be the navigation controller itself or a controller inside one; null when there is
// neither, which callers have to check.
kit::NavigationController *rootNavigation()
{
    kit::ViewController *root = LCInterfaceTool::sharedInstance().rootViewController();
    if (auto *nav = dynamic_cast<kit::NavigationController *>(root)) return nav;
    return root ? root->navigationController() : nullptr;
}

// The picture cut round at the button's size.
QImage roundImage(const QImage &image, double side)
{
    const double scale = kit::DeviceProfile::current().scale;
    const int px = qRound(side * scale);
    QImage out(px, px, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addEllipse(QRectF(0, 0, px, px));
    p.setClipPath(clip);
    // Expanding fills the whole square and the circle cuts off the rest. For a side of 100 pixels,
    // a 300x400 picture becomes 100x133 and is drawn at y = -16.5, so its middle shows.
    const QImage fitted =
        image.scaled(px, px, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    p.drawImage(QPointF((px - fitted.width()) / 2.0, (px - fitted.height()) / 2.0), fitted);
    p.end();
    // Set only after painting, so that all the drawing above is measured in pixels rather than
    // points.
    out.setDevicePixelRatio(scale);
    return out;
}

// The cover shown until the book's own arrives: a grey disc with a note.
QImage placeholderCover(double side)
{
    const double scale = kit::DeviceProfile::current().scale;
    const int px = qRound(side * scale);
    QImage out(px, px, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(72, 72, 76));
    p.drawEllipse(QRectF(0, 0, px, px));
    const QImage note =
        audioImage(QStringLiteral("global_placeholder"), side * 0.6, QColor(220, 220, 220));
    // Goes from the note's own pixels to points and then to this disc's pixels: 48 pixels at a
    // ratio of 2 are 24 points, which take 72 pixels at a scale of 3.
    const QSizeF noteSize = QSizeF(note.size()) / note.devicePixelRatio() * scale;
    p.drawImage(
        QRectF(QPointF((px - noteSize.width()) / 2, (px - noteSize.height()) / 2), noteSize), note);
    p.end();
    out.setDevicePixelRatio(scale);
    return out;
}

} // namespace

const QString AudioPlayerMiniBar::kAnimationKey =
    QStringLiteral("animation_audioplayer_globalbtn_rataion");

AudioPlayerMiniBar &AudioPlayerMiniBar::sharedInstance()
{
    if (!g_bar) g_bar = new AudioPlayerMiniBar;
    return *g_bar;
}

// Null when there is no host or its active reader is not an AudioReadVC. A non-null result
// therefore also means that the host exists.
AudioReadVC *AudioPlayerMiniBar::activeReader()
{
    ui::AppHost *host = ui::UiServices::current().host;
    return host ? dynamic_cast<AudioReadVC *>(host->activeAudioReader()) : nullptr;
}

AudioPlayerMiniBar::AudioPlayerMiniBar() : kit::View(QRectF(0, 0, kWidth, kHeight))
{
    setHidden(true);
    setCornerRadius(kHeight / 2);
    setClipsToBounds(true);
    createView();
}

void AudioPlayerMiniBar::createView()
{
    setBackgroundColor(QColor(28, 28, 30, 235));
    m_progressView =
        new LCRoundProgressView(QRectF(0, 0, kHeight, kHeight), QColor(102, 102, 102, 128),
                                QColor(204, 204, 204, 128), this);
    m_progressView->setProgress(0.3f);
    m_coverBtn = new kit::Button(kit::Button::Custom, this);
    m_coverBtn->setFrame(QRectF(4, 4, kHeight - 8, kHeight - 8));
    m_coverBtn->setCornerRadius((kHeight - 8) / 2);
    m_coverBtn->setClipsToBounds(true);
    m_coverBtn->setImage(placeholderCover(kHeight - 8));
    m_coverBtn->addTarget(kit::TouchUpInside, [this](kit::Control *) { onCoverBtnEvent(); });
    m_closeBtn = new kit::Button(kit::Button::Custom, this);
    m_closeBtn->setFrame(QRectF(kWidth - 35, 0, 35, kHeight));
    m_closeBtn->setImage(audioImage(QStringLiteral("global_close"), 20));
    m_closeBtn->addTarget(kit::TouchUpInside, [this](kit::Control *) { onCloseBtnEvent(); });
    m_playBtn = new kit::Button(kit::Button::Custom, this);
    m_playBtn->setFrame(QRectF(kHeight + 5, 0, kWidth - 35 - kHeight - 5, kHeight));
    // Remembers the name of the icon on the button, which runAni() compares to avoid drawing the
    // same icon again.
    m_playImage = QStringLiteral("global_pause");
    m_playBtn->setImage(audioImage(m_playImage, 26));
    m_playBtn->setAlpha(0.9);
    m_playBtn->addTarget(kit::TouchUpInside, [this](kit::Control *) { onPlayBtnEvent(); });
    auto *pan = new kit::PanGestureRecognizer([this](kit::GestureRecognizer *g) {
        auto *drag = static_cast<kit::PanGestureRecognizer *>(g);
        moveBy(drag->translationInView());
        // Reset after each step because moveBy() adds to the current centre. Without it, a finger
        // that is 5 and then 12 points from its start would move the bar by 17.
        drag->setTranslation(QPointF());
    });
    addGestureRecognizer(pan);
}

void AudioPlayerMiniBar::attach()
{
    kit::NavigationController *nav = rootNavigation();
    kit::View *host = nav ? nav->view() : nullptr;
    if (!host) return;
    // Only a change of host clears m_placed, so a bar the user has dragged keeps its place when
    // attach() runs again for the same host.
    if (parentWidget() != host) {
        host->addSubview(this);
        m_placed = false;
    }
    host->bringSubviewToFront(this);
    const kit::DeviceProfile &device = kit::DeviceProfile::current();
    const QSizeF size = host->bounds().size();
    const double barHeight = nav->isNavigationBarHidden() ? 0 : 44;
    // These are limits for the bar's centre, not its corner. On a 390x844 host with safe areas of
    // 47 and 34 and a visible navigation bar, they are (80, 131) and (310, 770), and the first
    // position is (80, 720).
    m_minPos = QPointF(80, device.safeArea.top + barHeight + 16 + 24);
    m_maxPos = QPointF(size.width() - 80, size.height() - device.safeArea.bottom - 16 - 24);
    if (!m_placed) {
        m_placed = true;
        setCenter(QPointF(m_minPos.x(), m_maxPos.y() - 50));
    }
}

void AudioPlayerMiniBar::show(bool wanted)
{
    // Not for a reader that never played (its catalogue or its first track failed).
    wanted = wanted && activeReader() && activeReader()->hasPlayed();
    // A request to hide must not create the bar just to hide it.
    if (!wanted && !g_bar) return;
    AudioPlayerMiniBar &bar = sharedInstance();
    if (wanted) {
        // Runs even when the bar is already showing, to bring it to the front again and to refresh
        // the drag limits.
        bar.attach();
        if (!bar.hidden() && bar.alpha() >= 1) return;
        bar.setHidden(false);
    } else if (bar.hidden()) {
        return;
    }
    QPointer<AudioPlayerMiniBar> guard(&bar);
    kit::animate(
        0.3, [&bar, wanted] { bar.setAlpha(wanted ? 1 : 0); },
        [guard, wanted](bool) {
            // Hidden only once the fade has ended, or the bar would vanish at once. The guard
            // covers a bar destroyed during the animation.
            if (guard && !wanted) guard->setHidden(true);
        });
}

void AudioPlayerMiniBar::watch(AudioReadPlayerCon *con)
{
    // Drops the old controller's signals first, so two players never drive the bar together.
    // Passing null only detaches.
    if (m_con) m_con->disconnect(this);
    m_con = con;
    if (!con) return;
    connect(con, &AudioReadPlayerCon::stateChanged, this,
            [this, con] { runAni(con->player()->isPlayingOrBuffering()); });
    connect(con, &AudioReadPlayerCon::ticked, this, [this, con] {
        LCAudioPlayer *player = con->player();
        if (ui::UiServices::current().device->didEnterBackground() ||
            !player->isPlayingOrBuffering())
            return;
        const double cur = player->currentSeconds(), dur = player->durationSeconds();
        // Skips an unknown duration, which would divide by zero, and a position at or past the
        // end. At 30 of 120 seconds the ring shows 0.25.
        if (dur > 0 && dur > cur) setProgress(cur / dur);
    });
}

void AudioPlayerMiniBar::showCover(const QString &cover, const QString &source)
{
    // A repeated call for the same cover returns here, so the loaded picture is not replaced by
    // the placeholder and fetched again.
    if (cover == m_lastCover) return;
    m_lastCover = cover;
    const double side = m_coverBtn->frame().width();
    m_coverBtn->setImage(placeholderCover(side));
    // An empty cover or one that is not a web address keeps the placeholder.
    if (!cover.startsWith(QLatin1String("http"))) return;
    ++m_coverLoads;
    QPointer<kit::Button> button(m_coverBtn);
    image::ImageManager::shared().loadImage(
        cover, source, 0, {},
        [button, side](const QImage &image, const QString &, image::CacheType, const QString &) {
            if (button && !image.isNull()) button->setImage(roundImage(image, side));
        });
}

void AudioPlayerMiniBar::runAni(bool run)
{
    LCInterfaceTool::sharedInstance().runRotationAnimation(m_coverBtn, 0.0, 2 * std::numbers::pi,
                                                           10, HUGE_VAL, kAnimationKey, run, true);
    const QString image = run ? QStringLiteral("global_pause") : QStringLiteral("global_play");
    // Placed after the rotation call, so the animation follows every state change even when the
    // icon stays the same.
    if (image == m_playImage) return;
    m_playImage = image;
    m_playBtn->setImage(audioImage(image, 26));
}

void AudioPlayerMiniBar::setProgress(double progress)
{
    m_progressView->setProgress(float(progress));
}

void AudioPlayerMiniBar::onPlayBtnEvent()
{
    // Sends only the command. The icon changes later, when the watched controller reports
    // stateChanged and runAni() runs.
    if (AudioReadVC *reader = activeReader())
        reader->playerCon()->controlPlayer(av::MprisService::TogglePlayPause);
}

void AudioPlayerMiniBar::onCoverBtnEvent()
{
    AudioReadVC *reader = activeReader();
    kit::NavigationController *nav = rootNavigation();
    if (!reader || !nav) return;
    const std::vector<kit::ViewController *> stack = nav->viewControllers();
    // A reader already on the stack is returned to by popping the screens above it; pushing it
    // would put the same controller there twice.
    if (std::find(stack.begin(), stack.end(), reader) != stack.end())
        nav->popToViewController(reader, true);
    else
        nav->pushViewController(reader, true);
}

void AudioPlayerMiniBar::onCloseBtnEvent()
{
    AudioReadVC *reader = activeReader();
    if (!reader) return;
    kit::NavigationController *nav = rootNavigation();
    if (nav) {
        std::vector<kit::ViewController *> stack = nav->viewControllers();
        const auto it = std::find(stack.begin(), stack.end(), reader);
        if (it != stack.end()) {
            // Asked before the stack changes: the change is animated only when the reader is the
            // screen being shown, not when it lies beneath another.
            const bool top = nav->topViewController() == reader;
            stack.erase(it);
            nav->setViewControllers(stack, top);
        }
    }
    // Has to come before the host lets go of the reader, as the pointer may not be used after
    // that. The reader has already left the navigation stack by now, so the stack does not keep a
    // released controller.
    reader->releasePlayerScreen();
    // The app releases the reader, which ends its playback and saves its record.
    ui::UiServices::current().host->clearActiveAudioReader();
}

void AudioPlayerMiniBar::moveBy(const QPointF &translation)
{
    const QPointF c = center() + translation;
    // Each axis is limited on its own, so a bar pushed against one edge still slides along it.
    // With a minimum x of 80, a centre at 90 moved by -30 stops at 80.
    setCenter(QPointF(std::clamp(c.x(), m_minPos.x(), m_maxPos.x()),
                      std::clamp(c.y(), m_minPos.y(), m_maxPos.y())));
}
