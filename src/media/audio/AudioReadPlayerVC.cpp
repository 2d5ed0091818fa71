#include "media/audio/AudioReadPlayerVC.h"

#include "core/device/LCDeviceInfoManager.h"
#include "core/toolbox/LCCommonTool.h"
#include "engine/records/BookRecord.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "media/audio/AudioImages.h"
#include "media/audio/AudioReadPlayerCon.h"
#include "media/audio/AudioReadVC.h"
#include "ui/toolbox/LCAdaptionControl_AlertAction.h"
#include "platform/foundation/dispatch.h"
#include "platform/image/image_view_loading.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/application/device_profile.h"
#include "ui/bases/UiServices.h"

#include <QDir>
#include <QPainter>

#include <cmath>

namespace {

const QColor kWhite80(255, 255, 255, 204);
const QColor kWhite50(255, 255, 255, 128);
// The seek waits for the finger to settle; the refresh waits for the seek.
constexpr double kSettle = 0.2;

kit::Label *label(kit::View *parent, double points, const QColor &color, Qt::Alignment align)
{
    auto *l = new kit::Label(parent);
    l->setFont(kit::systemFont(points));
    l->setTextColor(color);
    l->setAlignment(align);
    return l;
}

// A strongly blurred copy: shrunk to a few pixels and drawn back up smoothly.
QImage blurred(const QImage &image)
{
    if (image.isNull()) return {};
    const QImage small =
        image.scaled(24, 24, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return small.scaled(small.size() * 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool inBackground()
{
    return ui::UiServices::current().device->didEnterBackground();
}

} // namespace

void AudioReadSlider::draw(QPainter &p, const QRectF &r)
{
    const double range = maximumValue - minimumValue;
    const double t = range > 0 ? (value() - minimumValue) / range : 0;
    const double cy = r.height() / 2, x = r.width() * t;
    p.setPen(Qt::NoPen);
    p.setBrush(maximumTrackTintColor);
    p.drawRect(QRectF(0, cy - 1.5, r.width(), 3));
    p.setBrush(minimumTrackTintColor);
    p.drawRect(QRectF(0, cy - 1.5, x, 3));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(std::clamp(x, 6.0, r.width() - 6), cy), 6, 6);
}

QString AudioReadPlayerVC::coverAddress(const fnd::Dict &book, const QString &bookDir)
{
    const QString cover = book.value(QStringLiteral("cover")).toString();
    if (cover.isEmpty() ||
        book.value(QStringLiteral("author")).toString() == QLatin1String("Miravo"))
        return {};
    if (cover.startsWith(QLatin1String("http"))) return cover;
    if (cover == QLatin1String("localCover"))
        return QUrl::fromLocalFile(QDir(bookDir).filePath(QStringLiteral("localCover"))).toString();
    return {};
}

void AudioReadPlayerVC::watch(AudioReadPlayerCon *con)
{
    connect(con, &AudioReadPlayerCon::stateChanged, this, &AudioReadPlayerVC::updateViewWithState);
    connect(con, &AudioReadPlayerCon::ticked, this, &AudioReadPlayerVC::timerUpdate);
    connect(con, &AudioReadPlayerCon::offTimeChanged, this, &AudioReadPlayerVC::resetTimerBtnTitle);
}

void AudioReadPlayerVC::viewDidLoad()
{
    kit::ViewController::viewDidLoad();
    view()->setBackgroundColor(QColor(40, 40, 40));
    createBgView();
    createBottomBar();
    createSliderBar();
    createInfoBar();
}

void AudioReadPlayerVC::createBgView()
{
    m_bgView = new kit::ImageView(view());
    m_bgView->setContentMode(kit::ContentMode::ScaleAspectFill);
    m_bgView->setClipsToBounds(true);
    m_dimView = new kit::View(view());
    m_dimView->setBackgroundColor(QColor(0, 0, 0, 140));
}

void AudioReadPlayerVC::createBottomBar()
{
    auto button = [this](const QString &image, int tag, double points) {
        auto *b = new kit::Button(kit::Button::Custom, view());
        b->setImage(audioImage(image, points));
        b->setTag(tag);
        b->setSize(QSizeF(points + 16, points + 16));
        return b;
    };
    m_preButton = button(QStringLiteral("pre"), PreviousTag, 36);
    m_playButton = button(QStringLiteral("play"), PlayTag, 64);
    m_playImage = QStringLiteral("play");
    m_nextButton = button(QStringLiteral("next"), NextTag, 36);
    for (kit::Button *b : {m_preButton, m_playButton, m_nextButton})
        b->addTarget(kit::TouchUpInside, [this](kit::Control *c) { onControlBtnEvent(c); });
    m_timerButton = button(QStringLiteral("timer"), TimerTag, 26);
    m_timerButton->setSize(QSizeF(62, 64)); // room for the time under the image
    m_timerButton->setTitleFont(kit::systemFont(10));
    m_timerButton->setTitleColor(kWhite80);
    m_listButton = button(QStringLiteral("playlist"), PlayListTag, 26);
    for (kit::Button *b : {m_timerButton, m_listButton})
        b->addTarget(kit::TouchUpInside, [this](kit::Control *c) { onTimerBtnEvent(c); });
}

void AudioReadPlayerVC::createSliderBar()
{
    m_timeSlider = new AudioReadSlider(view());
    m_timeSlider->minimumTrackTintColor = kWhite80;
    m_timeSlider->maximumTrackTintColor = QColor(255, 255, 255, 60);
    m_timeSlider->addTarget(kit::ValueChanged, [this](kit::Control *) { sliderValueChanged(); });
    m_timeSlider->addTarget(kit::TouchUpInside | kit::TouchUpOutside,
                            [this](kit::Control *) { sliderTouchEnd(); });
    m_lbBeginTime = label(view(), 12, kWhite50, Qt::AlignLeft | Qt::AlignVCenter);
    m_lbEndTime = label(view(), 12, kWhite50, Qt::AlignRight | Qt::AlignVCenter);
    m_lbBeginTime->setText(QStringLiteral("00:00"));
    m_lbEndTime->setText(QStringLiteral("00:00"));
    m_lbFailed = label(view(), 12, QColor(255, 140, 130), Qt::AlignCenter);
    m_lbFailed->setText(QStringLiteral("播放失败"));
    m_lbFailed->setHidden(true);
}

void AudioReadPlayerVC::createInfoBar()
{
    m_backButton = new kit::Button(kit::Button::Custom, view());
    m_backButton->setImage(audioImage(QStringLiteral("back"), 28));
    m_backButton->addTarget(kit::TouchUpInside, [this](kit::Control *) {
        if (m_reader) m_reader->onBackEvent();
    });
    m_moreButton = new kit::Button(kit::Button::Custom, view());
    m_moreButton->setImage(audioImage(QStringLiteral("more"), 26));
    m_moreButton->addTarget(kit::TouchUpInside, [this](kit::Control *c) {
        if (m_reader) m_reader->onMoreBtnEvent(c);
    });
    m_lbBookName = label(view(), 17, Qt::white, Qt::AlignCenter);
    m_lbCpTitle = label(view(), 20, Qt::white, Qt::AlignCenter);
    m_lbAuthor = label(view(), 15, kWhite80, Qt::AlignCenter);
    m_coverView = new kit::ImageView(view());
    m_coverView->setContentMode(kit::ContentMode::ScaleAspectFill);
    m_coverView->setCornerRadius(13);
    m_coverView->setClipsToBounds(true);
    if (m_reader) {
        const fnd::Dict book = m_reader->dicFatBook();
        m_lbBookName->setText(book.value(QStringLiteral("bookName")).toString());
        m_lbAuthor->setText(book.value(QStringLiteral("author")).toString());
    }
    loadCover();
}

void AudioReadPlayerVC::loadCover()
{
    const QImage placeholder = audioImage(QStringLiteral("placeholder"), 120, kWhite50);
    const QString address =
        m_reader ? coverAddress(m_reader->dicFatBook(), m_reader->bookDirPath()) : QString();
    QPointer<AudioReadPlayerVC> self(this);
    image::ViewLoad load;
    load.placeholder = placeholder;
    load.completion = [self](const QImage &image, const QString &, image::CacheType,
                             const QString &) {
        if (self && !image.isNull()) self->m_bgView->setImage(blurred(image));
    };
    m_coverView->setBackgroundColor(QColor(255, 255, 255, 30));
    if (address.isEmpty())
        m_coverView->setImage(placeholder);
    else
        image::setImageWithURL(m_coverView, address,
                               BookRecord{m_reader->dicFatBook()}.coverSName(), load);
}

void AudioReadPlayerVC::viewWillLayoutSubviews()
{
    const QRectF b = view()->bounds();
    const kit::DeviceProfile &device = kit::DeviceProfile::current();
    const double top = device.safeArea.top, bottom = device.safeArea.bottom;
    m_bgView->setFrame(b);
    m_dimView->setFrame(b);
    m_backButton->setFrame(QRectF(8, top, 44, 44));
    m_moreButton->setFrame(QRectF(b.width() - 52, top, 44, 44));
    m_lbBookName->setFrame(QRectF(60, top, b.width() - 120, 44));
    const double side = std::min(b.width(), b.height()) * (device.isPad() ? 0.5 : 0.85);
    m_coverView->setFrame(QRectF((b.width() - side) / 2, top + 64, side, side));
    const double below = m_coverView->frame().bottom();
    m_lbCpTitle->setFrame(QRectF(20, below + 24, b.width() - 40, 28));
    m_lbAuthor->setFrame(QRectF(20, below + 56, b.width() - 40, 22));
    const double controlsY = b.height() - bottom - 50;
    const double midX = b.width() / 2;
    m_playButton->setCenter(QPointF(midX, controlsY));
    m_preButton->setCenter(QPointF(midX - 87, controlsY));
    m_nextButton->setCenter(QPointF(midX + 87, controlsY));
    m_timerButton->setCenter(QPointF(31, controlsY));
    m_listButton->setCenter(QPointF(b.width() - 31, controlsY));
    const double sliderY = controlsY - 80;
    m_timeSlider->setFrame(QRectF(20, sliderY, b.width() - 40, 15));
    // Room for a time over an hour, and the minus sign of the time left.
    m_lbBeginTime->setFrame(QRectF(19, sliderY + 20, 80, 15));
    m_lbEndTime->setFrame(QRectF(b.width() - 99, sliderY + 20, 80, 15));
    m_lbFailed->setFrame(QRectF(99, sliderY + 20, b.width() - 198, 15));
    if (m_bufferingView) m_bufferingView->setCenter(m_playButton->center());
}

void AudioReadPlayerVC::timerUpdate()
{
    if (!m_reader || m_timeSliderChanging || inBackground()) return;
    AudioReadPlayerCon *con = m_reader->playerCon();
    LCAudioPlayer *player = con->player();
    if (!player->isPlayingOrBuffering()) return;
    const double dur = player->durationSeconds();
    // A place asked for and not yet gone to is where the track is to play from.
    const double awaited = con->awaitedProgress();
    const double cur = awaited > 0 ? awaited * dur : player->currentSeconds();
    if (!(dur > 0) || !(dur > cur)) return;
    m_trackSeconds = dur;
    showPlace(cur, dur);
}

void AudioReadPlayerVC::showPlace(double current, double duration)
{
    m_timeSlider->setValue(float(current / duration));
    m_lbEndTime->setText(timeLeftText(current, duration));
    m_lbBeginTime->setText(LCCommonTool::sharedInstance().getLCFormatTimeStringV4(current));
}

QString AudioReadPlayerVC::timeLeftText(double current, double duration)
{
    // Counted from the whole seconds shown as elapsed, so that the two add up to the track's
    // length: 00:07 of 8 s leaves 00:01, not a "-00:00" that is really 0.4 s.
    const double left = std::floor(duration) - std::floor(current);
    if (!(left > 0)) return QStringLiteral("00:00");
    return QLatin1Char('-') + LCCommonTool::sharedInstance().getLCFormatTimeStringV4(left);
}

void AudioReadPlayerVC::sliderValueChanged()
{
    m_timeSliderChanging = true;
    // The times follow the handle whenever the track's length is known, played or not: they
    // say where the track goes when it is let go. A track that played to its end has gone
    // from the player, its length with it; the screen still knows it.
    const double playerDur = m_reader ? m_reader->playerCon()->player()->durationSeconds() : 0;
    const double dur = playerDur > 0 ? playerDur : m_trackSeconds;
    if (dur > 0) {
        const double place = std::min<double>(m_timeSlider->value(), 1) * dur;
        m_lbEndTime->setText(timeLeftText(place, dur));
        m_lbBeginTime->setText(LCCommonTool::sharedInstance().getLCFormatTimeStringV4(place));
    }
}

void AudioReadPlayerVC::sliderTouchEnd()
{
    if (!m_timeSliderChanging) return;
    QPointer<AudioReadPlayerVC> self(this);
    fnd::dispatch::after(kSettle, fnd::dispatch::Queue::Main, [self] {
        if (!self) return;
        self->m_timeSliderChanging = false;
        if (!self->m_reader) return;
        // From here on the times show the place asked for (the player's while it seeks, or the
        // place waiting for the track to play or for its length).
        self->m_reader->playerCon()->seekToProgress(self->m_timeSlider->value());
        self->timerUpdate();
    });
}

void AudioReadPlayerVC::updateViewWithState(int state)
{
    if (!m_reader) return;
    AudioReadPlayerCon *con = m_reader->playerCon();
    LCAudioPlayer *player = con->player();
    if (state == LCAudioPlayer::Idle || state == LCAudioPlayer::Failed) {
        // Stopped or failed with a track (the book played to its end, the sleep timer ran out,
        // the player came back to the track asked for): the track stays named, and play
        // starts it again.
        const qint64 index = con->lastCpIndex();
        m_lbCpTitle->setText(index >= 0 && index < con->core()->catalogueCount()
                                 ? m_reader->getNonullCpTitle(index)
                                 : QString());
    }
    if (state == LCAudioPlayer::Finished && m_trackSeconds > 0 && !m_timeSliderChanging) {
        // The track has gone from the player with its end: the slider and the times show
        // that end, not the last second the refresh caught.
        m_timeSlider->setValue(1);
        m_lbBeginTime->setText(
            LCCommonTool::sharedInstance().getLCFormatTimeStringV4(std::floor(m_trackSeconds)));
        m_lbEndTime->setText(timeLeftText(m_trackSeconds, m_trackSeconds));
    }
    if (state == LCAudioPlayer::Loading) {
        m_trackSeconds = 0;
        // A new track: its times start from nothing until its length is known, never the
        // last track's time against a slider back at its start. A handle the person holds
        // stays where it is: let go, it says where in the new track play goes.
        if (!m_timeSliderChanging) m_timeSlider->setValue(0);
        m_lbBeginTime->setText(QStringLiteral("00:00"));
        m_lbEndTime->setText(QStringLiteral("00:00"));
        const QString title = m_reader->getNonullCpTitle(con->lastCpIndex());
        if (m_lbCpTitle->text() != title) m_lbCpTitle->setText(title);
    }
    m_lbFailed->setHidden(state != LCAudioPlayer::Failed);
    // A seek made, its track playing, or its length just known: the times show it now.
    if (state == LCAudioPlayer::Seeking || state == LCAudioPlayer::Playing) timerUpdate();
    // While buffering the spinner takes the place of the pause bars inside the ring.
    const QString image = player->isBuffering()            ? QStringLiteral("buffering")
                          : player->isPlayingOrBuffering() ? QStringLiteral("pause")
                                                           : QStringLiteral("play");
    if (image != m_playImage) {
        m_playImage = image;
        m_playButton->setImage(audioImage(image, 64));
    }
    if (player->isBuffering()) {
        if (!m_bufferingView) {
            m_bufferingView = new kit::ActivityIndicator(kit::ActivityIndicator::Gray, view());
            m_bufferingView->setCenter(m_playButton->center());
        }
        m_bufferingView->setHidden(false);
        m_bufferingView->startAnimating();
    } else if (m_bufferingView) {
        m_bufferingView->stopAnimating();
        m_bufferingView->setHidden(true);
    }
}

void AudioReadPlayerVC::onControlBtnEvent(kit::Control *button)
{
    if (!m_reader) return;
    const fnd::Value catalog = m_reader->arrCatalog();
    if (!catalog.isArray() || catalog.array().isEmpty()) {
        m_reader->tryOpenRecord(fnd::Value(), QString());
        return;
    }
    m_reader->playerCon()->controlPlayer(button->tag());
}

QStringList AudioReadPlayerVC::sleepTitles(bool withTrackEnd)
{
    QStringList titles{QStringLiteral("不开启"), QStringLiteral("10分钟"),
                       QStringLiteral("20分钟"), QStringLiteral("30分钟"),
                       QStringLiteral("60分钟"), QStringLiteral("90分钟")};
    if (withTrackEnd) titles << QStringLiteral("听完当前音频");
    return titles;
}

qint64 AudioReadPlayerVC::sleepSeconds(int index)
{
    static const qint64 seconds[] = {0, 600, 1200, 1800, 3600, 5400, -1};
    return index >= 0 && index < 7 ? seconds[index] : 0;
}

void AudioReadPlayerVC::onTimerBtnEvent(kit::Control *button)
{
    if (!m_reader) return;
    const fnd::Value catalog = m_reader->arrCatalog();
    if (!catalog.isArray() || catalog.array().isEmpty()) {
        m_reader->tryOpenRecord(fnd::Value(), QString());
        return;
    }
    if (button->tag() == PlayListTag) {
        m_reader->showPlayList();
        return;
    }
    LCAudioPlayer *player = m_reader->playerCon()->player();
    const bool trackEnd = player->isPlaying() && player->durationSeconds() > 0 &&
                          player->durationSeconds() > player->currentSeconds();
    QPointer<AudioReadPlayerVC> self(this);
    LCInterfaceTool::sharedInstance().showAlert(
        this, 0, button, QStringLiteral("定时关闭"), QString(), QStringLiteral("取消"),
        sleepTitles(trackEnd), nullptr, [self](kit::AlertAction *action) {
            const auto *item = dynamic_cast<LCAdaptionControl_AlertAction *>(action);
            if (self && item) self->chooseSleep(int(item->nParam1()));
        });
}

void AudioReadPlayerVC::chooseSleep(int index)
{
    if (!m_reader) return;
    const qint64 seconds = sleepSeconds(index);
    if (seconds == -1)
        m_reader->playerCon()->setOffTimeToTrackEnd();
    else
        m_reader->playerCon()->setOffTime(seconds);
}

void AudioReadPlayerVC::resetTimerBtnTitle(qint64 seconds)
{
    if (!m_timerButton) return;
    const bool visible = m_reader && m_reader->viewVisible();
    if (seconds >= 1 && (inBackground() || !visible)) return;
    if (seconds < 1) {
        if (!m_timerButton->title().isEmpty()) {
            m_timerButton->imageEdgeInsets = {};
            m_timerButton->titleEdgeInsets = {};
        }
        m_timerButton->setTitle(QString());
        return;
    }
    // The title goes under the image: both shifted to the button's middle, the image up and
    // the title down.
    const QString title = LCCommonTool::sharedInstance().getLCFormatTimeStringV4(double(seconds));
    const QSizeF image = m_timerButton->currentImage().deviceIndependentSize();
    const double titleWidth = QFontMetricsF(m_timerButton->titleFont()).horizontalAdvance(title);
    const double lift = 8, drop = image.height() / 2 + 4;
    m_timerButton->imageEdgeInsets = {-lift, titleWidth / 2, lift, -titleWidth / 2};
    m_timerButton->titleEdgeInsets = {drop, -image.width() / 2, -drop, image.width() / 2};
    m_timerButton->setTitle(title);
}
