#pragma once
// The app's real services for tests of the layers above core and storage: user defaults
// in a folder of the test's own, device facts, the configuration (a given dictionary, read
// from its cache file as at start), book keys, settings, record files and the database.
// restart() makes them all again over the same files, as a new launch would.
// Link with quorvel_storage (and quorvel_core).

#include "core/codec/LCViewLayerDraw.h"
#include "core/config/LCLocalConfigBase.h"
#include "core/constants/AppConfig.h"
#include "core/device/LCDeviceInfoManager.h"
#include "core/settings/LCSettingManager.h"
#include "core/toolbox/LCCommonTool.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/net/http_client.h"
#include "platform/net/reachability.h"
#include "storage/database/BookDbManager.h"
#include "storage/database/LCCommonDb.h"
#include "storage/records/LCRecordManagerV2.h"

#include <QDir>
#include <QFile>

#include <memory>

namespace testsupport {

class AppServices
{
public:
    // The configuration's cache file (the app's private data folder is the test's own).
    static QString configCachePath()
    {
        return LCCommonTool::sharedInstance().appDataDirPath() + QStringLiteral("/wxsharedataxyd2");
    }

    // The folder of the services' files, and their user defaults in it.
    static QString rootPath()
    {
        return qEnvironmentVariable("QUORVEL_HOME") + QStringLiteral("/services");
    }
    static QString defaultsPath() { return rootPath() + QStringLiteral("/defaults.plist"); }

    explicit AppServices(const fnd::Dict &config = {},
                         const QString &bundleVersion = QStringLiteral("2.56.0"))
        : m_root(rootPath()), m_bundleVersion(bundleVersion)
    {
        QDir().mkpath(m_root);
        setConfig(config);
        start();
    }

    // The configuration a later start reads.
    static void setConfig(const fnd::Dict &config)
    {
        fnd::files::writeAtomically(
            configCachePath(),
            LCViewLayerDraw::pack(fnd::json::write(config), "0123456789abcdefghijk"));
    }

    // A new launch over the same files, optionally of another version.
    void restart(const QString &bundleVersion = {})
    {
        if (!bundleVersion.isEmpty()) m_bundleVersion = bundleVersion;
        defaults->synchronize();
        records->waitForWrites();
        stop();
        start();
    }

    QString root() const { return m_root; }
    QString bundleVersion() const { return m_bundleVersion; }

    std::unique_ptr<fnd::UserDefaults> defaults;
    net::Reachability reachability;
    net::CookieJar jar;
    net::HttpClient client{jar};
    std::unique_ptr<LCDeviceInfoManager> device;
    std::unique_ptr<LCLocalConfigBase> config;
    std::unique_ptr<AppConfig> app;
    std::unique_ptr<LCSettingManager> settings;
    std::unique_ptr<LCRecordManagerV2> records;
    std::unique_ptr<LCCommonDb> db;
    std::unique_ptr<BookDbManager> books;

private:
    void start()
    {
        defaults = std::make_unique<fnd::UserDefaults>(defaultsPath());
        LCDeviceInfoManager::Environment env;
        env.bundleVersion = m_bundleVersion;
        device = std::make_unique<LCDeviceInfoManager>(env, *defaults, reachability);
        config = std::make_unique<LCLocalConfigBase>(client, *device);
        config->updateConfig(QString(), true);
        app = std::make_unique<AppConfig>(*config, *device);
        settings = std::make_unique<LCSettingManager>(*config, *device, *defaults);
        records = std::make_unique<LCRecordManagerV2>(m_root + QStringLiteral("/records"));
        db = std::make_unique<LCCommonDb>(m_root + QStringLiteral("/lcdatabase.sqlite"));
        books = std::make_unique<BookDbManager>(*db);
    }

    void stop()
    {
        books.reset();
        db.reset();
        records.reset();
        settings.reset();
        app.reset();
        config.reset();
        device.reset();
        defaults.reset();
    }

    QString m_root;
    QString m_bundleVersion;
};

} // namespace testsupport
