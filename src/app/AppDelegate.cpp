#include "app/AppDelegate.h"
#include "app/received_files.h"

#include "core/config/LCLocalConfigBase.h"
#include "core/constants/AppConfig.h"
#include "core/device/LCDeviceInfoManager.h"
#include "ui/rating/LCCommentTool.h"
#include "core/toolbox/LCCommonTool.h"
#include "engine/source/BookSourceModelManager.h"
#include "media/audio/AudioPlayerMiniBar.h"
#include "media/audio/AudioReadPlayerCon.h"
#include "media/audio/AudioReadVC.h"
#include "media/playback/PlaybackServices.h"
#include "media/speech/ReadAloud.h"
#include "platform/av/mpris_service.h"
#include "platform/av/output_watch.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/paths.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/navigation/registry.h"
#include "platform/kit/application/window.h"
#include "reader/controllers/ReadVCBase1.h"
#include "reader/typesetting/LCFontManager.h"
#include "shelf/BookShelfController.h"
#include "shelf/backup/CloudItemAutoBackup.h"
#include "shelf/backup/CloudSettingVC.h"
#include "shelf/backup/CloudStoreChoice.h"
#include "shelf/local/LocalTextImport.h"
#include "storage/records/LCRecordManagerV2.h"
#include "storage/shelf/BookShelfManager.h"
#include "ui/bases/UiServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcApp, "quorvel.app")

namespace {

AppDelegate *s_shared = nullptr;

// Copies a file or a folder with its contents; an existing target is left as it is.
bool copyEntry(const QString &from, const QString &to)
{
    const QFileInfo info(from);
    if (!info.isDir()) return QFile::copy(from, to);
    if (QFileInfo::exists(to) || !QDir().mkpath(to)) return false;
    const QDir dir(from);
    const auto entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    bool ok = true;
    for (const QFileInfo &entry : entries)
        ok = copyEntry(entry.absoluteFilePath(), to + QLatin1Char('/') + entry.fileName()) && ok;
    return ok;
}

} // namespace

AppDelegate::AppDelegate()
    : m_received(
          std::make_unique<ReceivedFiles>([this]() -> kit::View * { return m_window.get(); }))
{
    // Every layer's screens reach readers and the audio player through this delegate.
    ui::UiServices services = ui::UiServices::current();
    services.host = this;
    ui::UiServices::install(services);
}

AppDelegate::~AppDelegate()
{
    if (s_shared == this) s_shared = nullptr;
    if (ui::UiServices::current().host == this) ui::UiServices::current().host = nullptr;
    if (m_audioOwner) {
        PlaybackServices services = PlaybackServices::current();
        services.nowPlaying = nullptr;
        PlaybackServices::install(services);
    }
}

AppDelegate *AppDelegate::sharedInstance()
{
    return s_shared;
}

QString AppDelegate::importFolderPath()
{
    return fnd::paths::file(fnd::paths::Bundle, QStringLiteral("dir_res/dir_import"));
}

void AppDelegate::didFinishLaunching()
{
    s_shared = this;
    // This is the home's one instance (single_instance.h), and nothing has arrived yet.
    m_received->launch();
    // Making the device facts records the first use, the versions and starts reachability.
    if (LCDeviceInfoManager::sharedInstance().firstUse()) copyImportFolder();
    // An import the last run was killed in left its parts in a book folder. Off the main
    // thread: every book's folder is looked into.
    AppConfig &app = AppConfig::sharedInstance();
    fnd::dispatch::global([&app] { shelf::removeUnfinishedImports(app); });
    LCLocalConfigBase::sharedInstance().updateConfig(LCLocalConfigBase::configUrl(), true);
    BookSourceModelManager::sharedInstance();
    registerReadingFont();
    buildWindow();
    kit::Application::shared().beginReceivingRemoteControlEvents();
}

void AppDelegate::copyImportFolder()
{
    const QString target = LCCommonTool::sharedInstance().appDataDirPath();
    const QStringList entries = LCCommonTool::sharedInstance().allFilesAtPath(
        importFolderPath(), false, false, QString(), true);
    for (const QString &entry : entries) {
        const QString name = QFileInfo(entry).fileName();
        if (!copyEntry(entry, target + QLatin1Char('/') + name))
            qCInfo(lcApp) << "first-use copy skipped" << name;
    }
    m_copiedImportFolder = true;
}

void AppDelegate::registerReadingFont()
{
    LCFontManager &fonts = LCFontManager::sharedInstance();
    const fnd::Dict font = fonts.curFontInfo();
    if (!fonts.fontAvailable(font)) fonts.registerFont(font);
}

void AppDelegate::buildWindow()
{
    const QColor background = LCDeviceInfoManager::sharedInstance().backGroundColor().current();
    auto *nav = new kit::NavigationController(BookShelfController::create());
    nav->navigationBar()->setTranslucent(false);
    nav->navigationBar()->setBarTintColor(background);
    m_window = std::make_unique<kit::Window>();
    m_window->setFrameAutosaveName(QStringLiteral("kit_windowFrame"));
    m_window->setRootViewController(nav);
    bindDesktopKeys();
    m_window->makeKeyAndVisible();
    nav->view()->setBackgroundColor(background);
    // The cloud drive the user chose. A WebDAV share's password comes from the desktop's
    // secret store; when none answers, each start asks for it.
    QPointer<kit::NavigationController> root(nav);
    CloudStoreChoice::restore([root] {
        if (root && CloudStoreChoice::needsPassword())
            CloudSettingVC::askDavPassword(root->topViewController() ? root->topViewController()
                                                                     : root.data());
    });
}

void AppDelegate::startAutoBackups()
{
    startCloudAutoBackups();
}

void AppDelegate::didEnterBackground()
{
    LCDeviceInfoManager::sharedInstance().setDidEnterBackground(true);
    // The open readers' positions go into their books first. A save that began under a
    // second ago must not swallow this one: wait for a write under way, then write whatever
    // changed, whatever the interval.
    ReadVCBase1::saveReading(BookShelfManager::sharedInstanceIfMade(),
                             LCRecordManagerV2::sharedInstance(), false);
    LCCommonTool &tool = LCCommonTool::sharedInstance();
    tool.clearCacheByType(QStringLiteral("cct_md5"), 50);
    tool.clearCacheByType(QStringLiteral("cct_common"), 50);
}

void AppDelegate::didBecomeActive()
{
    // A visit to the project's page to rate is judged by the time spent away.
    LCCommentTool::sharedInstance().onApplicationDidBecomeActiveNotify();
}

void AppDelegate::willEnterForeground()
{
    LCDeviceInfoManager::sharedInstance().setDidEnterBackground(false);
}

void AppDelegate::willTerminate()
{
    ReadVCBase1::saveReading(BookShelfManager::sharedInstanceIfMade(),
                             LCRecordManagerV2::sharedInstance(), true);
    // Files received and imports under way are completed, and the sources written on the
    // store's writer: none is lost by quitting.
    m_received->finish();
    BookSourceModelManager::sharedInstance().waitForWrites();
}

void AppDelegate::remoteControlReceived(kit::RemoteCommand command)
{
    auto *reader = qobject_cast<AudioReadVC *>(m_activeAudioVC.data());
    int code = av::MprisService::Stop;
    switch (command) {
    case kit::RemoteCommand::Play:
        code = av::MprisService::Play;
        break;
    case kit::RemoteCommand::Pause:
        code = av::MprisService::Pause;
        break;
    case kit::RemoteCommand::TogglePlayPause:
        code = av::MprisService::TogglePlayPause;
        break;
    case kit::RemoteCommand::Stop:
        code = av::MprisService::Stop;
        break;
    case kit::RemoteCommand::NextTrack:
        code = av::MprisService::NextTrack;
        break;
    case kit::RemoteCommand::PreviousTrack:
        code = av::MprisService::PreviousTrack;
        break;
    }
    // Both listeners hear it; only one of them plays at a time.
    if (reader) reader->playerCon()->controlPlayer(code);
    readAloudRemoteControl(code);
}

av::MprisService *AppDelegate::nowPlaying()
{
    startAudioServices();
    return PlaybackServices::current().nowPlaying;
}

void AppDelegate::audioOutputGone()
{
    auto *reader = qobject_cast<AudioReadVC *>(m_activeAudioVC.data());
    if (reader && reader->playerCon()->player()->isPlaying())
        reader->playerCon()->player()->pauseOrPlay();
    readAloudOutputGone();
}

void AppDelegate::startAudioServices()
{
    if (m_audioOwner) return;
    m_audioOwner = std::make_unique<QObject>();
    auto *mpris = new av::MprisService(QStringLiteral("quorvel"), QStringLiteral("Quorvel"),
                                       m_audioOwner.get());
    if (!mpris->registerOnBus()) qCInfo(lcApp) << "no session bus: media keys stay local";
    QObject::connect(mpris, &av::MprisService::command, [](int code) {
        static const QHash<int, kit::RemoteCommand> commands{
            {av::MprisService::Play, kit::RemoteCommand::Play},
            {av::MprisService::Pause, kit::RemoteCommand::Pause},
            {av::MprisService::Stop, kit::RemoteCommand::Stop},
            {av::MprisService::TogglePlayPause, kit::RemoteCommand::TogglePlayPause},
            {av::MprisService::NextTrack, kit::RemoteCommand::NextTrack},
            {av::MprisService::PreviousTrack, kit::RemoteCommand::PreviousTrack}};
        if (commands.contains(code))
            kit::Application::shared().receiveRemoteControl(commands.value(code));
    });
    PlaybackServices services = PlaybackServices::current();
    services.nowPlaying = mpris;
    PlaybackServices::install(services);
    auto *watch = new av::OutputWatch(m_audioOwner.get());
    QObject::connect(watch, &av::OutputWatch::outputGone, [this] { audioOutputGone(); });
}

void AppDelegate::setActiveAudioVC(kit::ViewController *vc)
{
    showAudioMiniBar(false);
    if (m_activeAudioVC == vc) return;
    if (kit::ViewController *old = m_activeAudioVC) {
        old->setParent(nullptr);
        // Off every stack, nothing holds it any more: releasing it ends its playback.
        if (!old->navigationController() && !old->parentViewController()) old->deleteLater();
    }
    m_activeAudioVC = vc;
    if (!vc) return;
    startAudioServices();
    vc->setParent(m_audioOwner.get());
}

fnd::Value AppDelegate::activeAudioBook() const
{
    if (!m_activeAudioVC) return {};
    return kit::Registry::value(m_activeAudioVC, QStringLiteral("dicFatBook"));
}

void AppDelegate::showAudioMiniBar(bool show)
{
    AudioPlayerMiniBar::show(show);
}
