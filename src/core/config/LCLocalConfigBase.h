#pragma once
// The remote configuration: one dictionary of values by key that the maker publishes and
// that switches behaviour without a new build. At start it serves the cached copy of the
// last download (or the bundle's default), downloads the current copy with a small retry
// policy (4 attempts 5 seconds apart, again whenever the network comes back until one
// succeeds), replaces the dictionary whole when the download decodes, and announces the
// end of each cycle as "dLocalConfigUpdatedNotify" (object: whether it succeeded).
//
// Lookups add the device's and the version's suffixes to keys, and a value may be
// conditional. They are safe from any thread; the values they answer are shared with the
// configuration and must be treated as read-only. Downloads and their bookkeeping run on
// the main thread.

#include "platform/foundation/value.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace net {
class HttpClient;
}
class LCDeviceInfoManager;

class LCLocalConfigBase
{
public:
    // The configuration's path on its host.
    static const QString kConfigPath;
    // Seconds of silence before a download attempt gives up.
    static constexpr double kDownloadTimeout = 60;
    static constexpr int kMaxAttempts = 4;
    static constexpr double kRetryDelay = 5;

    static LCLocalConfigBase &sharedInstance();
    LCLocalConfigBase(net::HttpClient &client, LCDeviceInfoManager &device);
    ~LCLocalConfigBase();
    LCLocalConfigBase(const LCLocalConfigBase &) = delete;
    LCLocalConfigBase &operator=(const LCLocalConfigBase &) = delete;

    // The download address: the host in QUORVEL_CONFIG_URL, else in the user default
    // "lc_configHost" (a scheme is optional, https assumed), followed by kConfigPath.
    // Empty when neither names a host: there is then nothing to download.
    static QString configUrl();

    // Loads the local copy (once). The first call with an address also stores it and the
    // encryption flag and starts the download cycle; later addresses are ignored.
    void updateConfig(const QString &url, bool enc);

    fnd::Dict getConfig() const;
    fnd::Value getConfig(const QString &key, const fnd::Value &def) const;
    // cusKeys: a list of suffix texts (anything else counts as none), tried before the
    // version suffix.
    fnd::Value getConfigDefaultCusKeys(const QString &key, const fnd::Value &def,
                                       const fnd::Value &cusKeys) const;
    // No value: the bundle file fileName loaded as className. A value found drops the
    // file's entry from the memory cache when cacheFile is set. With checkAbc, nil while
    // the gate is closed (inSynchronize()).
    fnd::Value getConfig(const QString &key, const fnd::Value &cusKeys, const QString &fileName,
                         const QString &className, bool cacheFile, bool checkAbc);
    fnd::Value getConfigCusKeysCheckAbc(const QString &key, const fnd::Value &cusKeys,
                                        bool checkAbc);
    // The found value converted, or def when there is none.
    qint64 getInteger(const QString &key, qint64 def) const;
    double getDouble(const QString &key, double def) const;
    float getFloat(const QString &key, float def) const;
    bool getBool(const QString &key, bool def) const;

    // The gate that holds back configuration-driven features on installations first used
    // at an earlier version.
    bool inSynchronize();
    bool hasUpdate() const { return m_hasUpdate; }
    void setHasUpdate(bool v) { m_hasUpdate = v; }
    static bool is404Error(int status) { return status == 404 || status == 410; }

    // The eligibility test of conditional values ("cf_localConfigValue" dictionaries).
    // Until one is installed every condition fails and the default's value serves.
    void setConditionJudge(std::function<bool(const fnd::Dict &)> judge);
    // Runs the action item stored under "rmd_configUpdated" after a successful download.
    void setUpdateActionRunner(std::function<void(const fnd::Value &item)> runner);

    // Cycle state, for inspection.
    int failCount() const { return m_failCount; }
    bool loading() const { return m_loading; }
    bool hasUpdateNet() const { return m_hasUpdateNet; }
    double lastRequestTime() const { return m_lastRequestTime; }
    const QString &localCachePath() const { return m_localCachePath; }

private:
    enum class Outcome { Updated, Gone, Failed };
    struct Download
    {
        Outcome outcome = Outcome::Failed;
        fnd::Dict config;
    };

    void loadLocalCache();
    void requestConfig();
    void finishAttempt(const Download &download);
    void onUpdateConfigFinish();
    void onNetWorkChanged(const fnd::Value &reachable);
    fnd::Value resolveConditional(const fnd::Value &value, const fnd::Value &def) const;
    void setConfig(const fnd::Dict &config);

    net::HttpClient &m_client;
    LCDeviceInfoManager &m_device;
    // Guards callbacks of the main queue and the network observer.
    QObject m_context;

    int m_failCount = 0;
    bool m_loading = false;
    std::atomic<bool> m_hasUpdateNet{false};
    bool m_useEncryption = true;
    bool m_localLoaded = false;
    double m_lastRequestTime = 0;
    QString m_localCachePath;
    QString m_targetUrl;
    QStringList m_arrBaseSubKey;
    double m_inSynchronizeTime = 0;
    std::optional<bool> m_inSynchronizeAfterUpdateNet;
    std::atomic<bool> m_hasUpdate{false};
    quint64 m_networkObserver = 0;

    mutable std::mutex m_mutex; // the dictionary handle and the hooks
    fnd::Dict m_dicOlConfig;
    std::function<bool(const fnd::Dict &)> m_judge;
    std::function<void(const fnd::Value &)> m_updateRunner;
};
