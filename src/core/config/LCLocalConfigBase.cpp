/*
 * Holds the app's configuration, taken first from the cached download or the bundled default and
 * replaced once a download succeeds. updateConfig() fixes the address and starts the cycle:
 * requestConfig() sends, the reply is decoded on the pool, and finishAttempt() on the main thread
 * stores it, retries or gives up. A report that the network is reachable starts a fresh round of
 * attempts until one download has succeeded. The dictionary and the two callbacks are guarded by
 * m_mutex, while the state of the cycle relies on staying on the main thread.
 */
#include "core/config/LCLocalConfigBase.h"

#include "core/codec/LCViewLayerDraw.h"
#include "core/device/LCDeviceInfoManager.h"
#include "core/toolbox/LCCommonTool.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/net/http_client.h"

#include <QFileInfo>
#include <QPointer>

namespace {

const QString kNetworkChanged = QStringLiteral("dCommonNotify_NetWorkChanged");
const QString kBundleDefault = QStringLiteral("dir_res/plist_localConfig.plist");

// Downloaded or cached bytes to the configuration: unpacked when enciphered, then JSON
// that must be a dictionary.
std::optional<fnd::Dict> decodeConfig(const QByteArray &bytes, bool useEncryption)
{
    QByteArray plain = bytes;
    if (useEncryption) {
        const std::optional<QByteArray> unpacked = LCViewLayerDraw::unpack(bytes);
        // A failed unpack becomes empty bytes and leaves by the same exit as an empty file.
        plain = unpacked ? *unpacked : QByteArray();
    }
    if (plain.isEmpty()) return std::nullopt;
    const fnd::Value v = fnd::json::parse(plain);
    if (!v.isDict()) return std::nullopt;
    return v.dict();
}

} // namespace

const QString LCLocalConfigBase::kConfigPath = QStringLiteral("/zedovavo/zedovavo.2.56.0");

LCLocalConfigBase &LCLocalConfigBase::sharedInstance()
{
    // Never deleted, so it stays valid for replies and notifications that arrive while the process
    // ends.
    static LCLocalConfigBase *config =
        new LCLocalConfigBase(net::HttpClient::shared(), LCDeviceInfoManager::sharedInstance());
    return *config;
}

LCLocalConfigBase::LCLocalConfigBase(net::HttpClient &client, LCDeviceInfoManager &device)
    : m_client(client), m_device(device)
{
    LCCommonTool &tool = LCCommonTool::sharedInstance();
    m_localCachePath = tool.appDataDirPath() + QStringLiteral("/wxsharedataxyd2");
    m_arrBaseSubKey = {QStringLiteral("version%1").arg(device.bundleVersion())};
    m_inSynchronizeTime = tool.getLastestTimeStringWithFormat3().toDouble();
    m_networkObserver = fnd::NotificationCenter::defaultCenter().addObserver(
        kNetworkChanged, &m_context, [this](const fnd::Notification &n) {
            // Reports may come from any thread; the cycle lives on the main thread.
            fnd::dispatch::main(&m_context,
                                [this, reachable = n.object] { onNetWorkChanged(reachable); });
        });
}

LCLocalConfigBase::~LCLocalConfigBase()
{
    // The handler captures this, so it must be gone before the members are.
    fnd::NotificationCenter::defaultCenter().removeObservers(&m_context);
}

// The environment variable wins over the stored setting; with neither, the result is empty, which
// updateConfig() takes as local configuration only.
QString LCLocalConfigBase::configUrl()
{
    QString host = qEnvironmentVariable("QUORVEL_CONFIG_URL").trimmed();
    if (host.isEmpty())
        host = fnd::UserDefaults::standard().string(QStringLiteral("lc_configHost")).trimmed();
    if (host.isEmpty()) return {};
    if (!host.contains(QStringLiteral("://"))) host.prepend(QStringLiteral("https://"));
    // kConfigPath begins with a slash, so a setting of "host//" loses both of its own.
    while (host.endsWith(u'/'))
        host.chop(1);
    return host + kConfigPath;
}

void LCLocalConfigBase::updateConfig(const QString &url, bool enc)
{
    // The first address that is not empty stays for the life of the object; later calls only make
    // sure that something is loaded.
    if (url.isEmpty() || !m_targetUrl.isEmpty()) {
        loadLocalCache();
        return;
    }
    m_targetUrl = url;
    // Must be set before the cache is read: the cache holds the bytes as they were downloaded,
    // still enciphered, and is decoded by this flag.
    m_useEncryption = enc;
    loadLocalCache();
    requestConfig();
}

void LCLocalConfigBase::loadLocalCache()
{
    if (m_localLoaded) return;
    // Set whether or not the read succeeds, so that no later call can put the cache or the bundled
    // default over a downloaded configuration.
    m_localLoaded = true;
    if (QFileInfo::exists(m_localCachePath)) {
        bool ok = false;
        const QByteArray bytes = fnd::files::readAll(m_localCachePath, &ok);
        if (const auto config = ok ? decodeConfig(bytes, m_useEncryption) : std::nullopt) {
            setConfig(*config);
            return;
        }
        // An unreadable cache must not leave the app without a configuration.
    }
    const fnd::Value bundled = LCCommonTool::sharedInstance().loadBundleFileClassNameCache(
        kBundleDefault, QStringLiteral("NSMutableDictionary"), false);
    setConfig(bundled.dict());
}

void LCLocalConfigBase::requestConfig()
{
    // One request at a time: a retry and a network report may both come here, and the later one
    // returns while the first is under way.
    if (m_targetUrl.isEmpty() || m_loading) return;
    if (m_failCount >= kMaxAttempts) {
        onUpdateConfigFinish();
        return;
    }
    m_loading = true;
    m_lastRequestTime = LCCommonTool::sharedInstance().getLastestTimeStamp();
    net::Request request;
    request.url = m_targetUrl;
    request.partition = QString(); // the app's own request: no source's cookies
    request.timeout = kDownloadTimeout;
    // The handler below gets copies of the encryption flag and the cache path, so the pool does
    // not read those members.
    QPointer<QObject> guard(&m_context);
    // The reply is examined on the pool (decoding, the cache write) and settled on the
    // main thread, where the cycle lives.
    m_client.send(request, [this, guard, enc = m_useEncryption,
                            cachePath = m_localCachePath](const net::Response &reply) {
        Download download;
        // Tested before decoding, so the body of a 404 answer never reaches the cache.
        if (reply.ok() && is404Error(reply.status)) {
            download.outcome = Outcome::Gone;
        } else if (const auto config = reply.ok() ? decodeConfig(reply.body, enc) : std::nullopt) {
            // Only bytes that decode replace the cache, so a bad download never spoils it.
            fnd::files::writeAtomically(cachePath, reply.body);
            download = {Outcome::Updated, *config};
        }
        fnd::dispatch::main(guard.data(), [this, download] { finishAttempt(download); });
    });
}

void LCLocalConfigBase::finishAttempt(const Download &download)
{
    m_loading = false;
    switch (download.outcome) {
    case Outcome::Gone:
        m_failCount = 999;
        // No retry is scheduled, but a later report of a reachable network resets the count and
        // asks again.
        onUpdateConfigFinish();
        break;
    case Outcome::Updated:
        // The flag and the new dictionary must both be in place before the finish is announced,
        // which reads the flag and lets listeners look up new values.
        m_hasUpdateNet = true;
        setConfig(download.config);
        onUpdateConfigFinish();
        break;
    case Outcome::Failed: {
        // The limit is checked by requestConfig(), so giving up is announced one delay after the
        // last failure: with a limit of 3, the third failure waits, and the next call finds 3 >= 3
        // and finishes.
        ++m_failCount;
        QPointer<QObject> guard(&m_context);
        fnd::dispatch::after(kRetryDelay, fnd::dispatch::Queue::Main, [this, guard] {
            // The object may have been destroyed during the delay.
            if (guard) requestConfig();
        });
        break;
    }
    }
}

void LCLocalConfigBase::onUpdateConfigFinish()
{
    const bool updated = m_hasUpdateNet;
    if (updated) fnd::NotificationCenter::defaultCenter().removeObserver(m_networkObserver);
    m_hasUpdate = true;
    fnd::dispatch::main(&m_context, [this, updated] {
        fnd::NotificationCenter::defaultCenter().post(QStringLiteral("dLocalConfigUpdatedNotify"),
                                                      updated);
        if (!updated) return;
        std::function<void(const fnd::Value &)> runner;
        {
            // The runner is copied and called outside the lock, so it may call the setters below
            // without deadlock.
            std::lock_guard lock(m_mutex);
            runner = m_updateRunner;
        }
        const fnd::Value item = getConfig(QStringLiteral("rmd_configUpdated"), fnd::Value());
        // Reached only after a successful download, and only when the configuration carries this
        // item.
        if (runner && !item.isNil()) runner(item);
    });
}

void LCLocalConfigBase::onNetWorkChanged(const fnd::Value &reachable)
{
    // The flag is tested as well because a report already queued for the main thread can arrive
    // after the observer was removed.
    if (!reachable.toBool() || m_hasUpdateNet) return;
    m_failCount = 0;
    requestConfig();
}

// Replaces the whole dictionary without merging: a key missing from the new configuration is gone
// even if the cached one had it.
void LCLocalConfigBase::setConfig(const fnd::Dict &config)
{
    std::lock_guard lock(m_mutex);
    m_dicOlConfig = config;
}

void LCLocalConfigBase::setConditionJudge(std::function<bool(const fnd::Dict &)> judge)
{
    std::lock_guard lock(m_mutex);
    m_judge = std::move(judge);
}

// The runner is called on the main thread. One installed after an update was announced is not
// called for that update.
void LCLocalConfigBase::setUpdateActionRunner(std::function<void(const fnd::Value &)> runner)
{
    std::lock_guard lock(m_mutex);
    m_updateRunner = std::move(runner);
}
