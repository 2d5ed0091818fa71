/*
 * Joins an audio book's catalogue to a player controller, a player screen and a play list, each
 * made on first use. Opening a record goes to the controller, whose state changes reach the player
 * screen and the mini bar through signals connected once, when the controller is made. The
 * controller in turn signals when a record is due, and the place is then read back from it as a
 * fraction of the track. The controller is a plain pointer deleted here, while the two screens are
 * held by guarded pointers.
 */
#include "media/audio/AudioReadVC.h"

#include "core/device/LCDeviceInfoManager.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "engine/records/BookRecord.h"
#include "engine/records/ReadingRecord.h"
#include "media/audio/AudioPlayerMiniBar.h"
#include "media/audio/AudioReadPlayListVC.h"
#include "media/audio/AudioReadPlayerCon.h"
#include "media/audio/AudioReadPlayerVC.h"
#include "ui/toolbox/LCAdaptionControl_AlertAction.h"
#include "ui/bases/UiServices.h"

AudioReadVC::~AudioReadVC()
{
    // The record is stored first, because getReadRecord() takes the track and place from the
    // controller. Its reader is cleared before the delete, so it holds no pointer to a
    // half-destroyed reader.
    if (m_playerCon) {
        storeReadRecord(ui::UiServices::current().device->didEnterBackground() ? 0 : 60);
        m_playerCon->setReader(nullptr);
        delete m_playerCon;
    }
}

AudioReadPlayerVC *AudioReadVC::playerVC()
{
    if (!m_playerVC) {
        m_playerVC = new AudioReadPlayerVC;
        // Set before view() is asked for: the screen takes the book name, author and cover from
        // its reader as it builds its views.
        m_playerVC->setReader(this);
        addChildViewController(m_playerVC);
        view()->addSubview(m_playerVC->view());
        m_playerVC->view()->setFrame(view()->bounds());
        m_playerVC->view()->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
    }
    return m_playerVC;
}

AudioReadPlayerCon *AudioReadVC::playerCon()
{
    if (!m_playerCon) {
        m_playerCon = new AudioReadPlayerCon;
        m_playerCon->setReader(this);
        connect(m_playerCon, &AudioReadPlayerCon::recordDue, this,
                [this](qint64 saveInterval) { storeReadRecord(saveInterval); });
        // May create the player screen too, so asking for the controller is enough to have both.
        playerVC()->watch(m_playerCon);
        AudioPlayerMiniBar::sharedInstance().watch(m_playerCon);
    }
    return m_playerCon;
}

void AudioReadVC::viewDidLoad()
{
    ReadVCBase1::viewDidLoad();
    setShowNvBar(false);
    view()->setBackgroundColor(QColor(30, 30, 30));
}

void AudioReadVC::viewWillAppear(bool animated)
{
    ReadVCBase1::viewWillAppear(animated);
    AudioPlayerMiniBar::show(false);
}

void AudioReadVC::viewDidDisappear(bool animated)
{
    ReadVCBase1::viewDidDisappear(animated);
    AudioPlayerMiniBar::sharedInstance().showCover(
        dicFatBook().value(QStringLiteral("cover")).toString(),
        BookRecord{dicFatBook()}.coverSName());
    kit::ViewController *top = LCInterfaceTool::sharedInstance().topViewController();
    if (top && !top->inherits("ReadVCBase1") && !top->inherits("BookShelfController"))
        AudioPlayerMiniBar::show(true);
}

AudioReadPlayListVC *AudioReadVC::playListVC() const
{
    return m_playListVC;
}

void AudioReadVC::showPlayList()
{
    if (m_playListVC) return;
    m_playListVC = AudioReadPlayListVC::create();
    m_playListVC->setReader(this);
    m_playListVC->arrBaseData() = arrCatalog();
    m_playListVC->setModalPresentationStyle(kit::ModalPresentationStyle::OverCurrentContext);
    presentViewController(m_playListVC, true);
}

void AudioReadVC::releasePlayerScreen()
{
    // With no reader, the screen's button, slider and refresh handlers return early.
    if (m_playerVC) m_playerVC->setReader(nullptr);
}

void AudioReadVC::closePlayList()
{
    if (!m_playListVC) return;
    m_playListVC->dismissViewController(true);
    // Cleared at once, so showPlayList() can make a new list without waiting for this one to be
    // destroyed.
    m_playListVC = nullptr;
}

const QStringList &AudioReadVC::rateTitles()
{
    static const QStringList titles{QStringLiteral("0.5"), QStringLiteral("0.75"),
                                    QStringLiteral("1.0"), QStringLiteral("1.25"),
                                    QStringLiteral("1.5"), QStringLiteral("2.0")};
    return titles;
}

fnd::Value AudioReadVC::defaultMoreItems() const
{
    return fnd::Array{
        fnd::Dict{{QStringLiteral("cf_title"), QStringLiteral("倍速播放")},
                  {QStringLiteral("cf_selectorname"), QStringLiteral("showRateList")}}};
}

void AudioReadVC::showRateList()
{
    const float current = playerCon()->player()->customRate();
    std::vector<int> styles;
    // One style for each title, in the same order: at rate 1.25 the fourth entry gets 2 and the
    // others 0.
    for (const QString &title : rateTitles())
        styles.push_back(qFuzzyCompare(title.toFloat(), current) ? 2 : 0);
    QPointer<AudioReadVC> self(this);
    LCInterfaceTool::sharedInstance().showAlert(
        this, 0, view(), QStringLiteral("倍速播放"), QString(), QStringLiteral("取消"),
        rateTitles(), styles, nullptr, [self](kit::AlertAction *action) {
            if (!self) return;
            const auto *item = dynamic_cast<LCAdaptionControl_AlertAction *>(action);
            // An action of another type gives -1, which fails the range check and leaves the rate
            // unchanged.
            const qint64 index = item ? item->nParam1() : -1;
            if (index >= 0 && index < rateTitles().size())
                self->playerCon()->player()->setCustomRate(rateTitles().at(index).toFloat());
        });
}

fnd::Value AudioReadVC::getReadRecord()
{
    if (!m_playerCon) return {};
    const qint64 index = m_playerCon->lastCpIndex();
    const fnd::Value catalog = arrCatalog();
    if (!catalog.isArray() || index < 0 || index >= catalog.array().size()) return {};
    // The place the track was opened at stands until play has gone there.
    if (const double awaited = m_playerCon->awaitedProgress(); awaited > 0)
        return ReadingRecord::stamped(index, awaited, getNonullCpTitle(index));
    LCAudioPlayer *player = m_playerCon->player();
    // A failed player holds no place (nor, once it came back to the track asked for, that
    // track's item).
    if (player->customState() == LCAudioPlayer::Failed) return {};
    const double duration = player->durationSeconds();
    // Written as a negation so that a NaN length is refused along with zero.
    if (!(duration > 0)) return {};
    const double progress = player->currentSeconds() / duration;
    // 90 s of a 120 s track gives 0.75; 120 s gives 1 and no record.
    if (progress < 0 || progress >= 1) return {};
    return ReadingRecord::stamped(index, progress, getNonullCpTitle(index));
}

void AudioReadVC::onOpenRecord(const fnd::Value &record)
{
    playerCon()->gotoRecord(record);
}

bool AudioReadVC::hasPlayed() const
{
    // Asks without creating a controller, unlike playerCon().
    return m_playerCon && m_playerCon->hasPlayed();
}

void AudioReadVC::onCatalogUpdated()
{
    if (m_playListVC) {
        m_playListVC->arrBaseData() = arrCatalog();
        // The list gets the new catalogue before it reloads; without a controller no track is
        // current.
        m_playListVC->reload(m_playerCon ? m_playerCon->lastCpIndex() : playback::kNoTrack);
    }
}
