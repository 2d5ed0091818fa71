#pragma once
// The engine of action items: dictionaries, mostly from the remote configuration, that make
// the app do one thing without a new build (open a screen, call a method of the current
// screen, open an address, show choices, post a notification, copy text, share, show the
// disclaimer, go back ...).
//
// - Key-word replacement: "^cf_rpkeyN^" becomes the caller's key word, "^cf_rpkeyY^" the
//   key word URL-encoded, in the values "cf_needreplacekeys" names (or, with
//   "cf_replaceInJson" "1", over the item's JSON text, where the word is escaped as a JSON
//   string so it cannot break the text or add keys).
// - Eligibility ("cfControl_" rules, use limits) and the runner (parental gate, choice
//   lists, delays, open types, method calls).
// - The app's own links ("locallink...") and the web-search address.
//
// Remote data can only reach what is registered: screens through the router's registry,
// methods through kit::Registry::registerMethod (the member's C++ name; a selector is
// matched by its first part, then by all its parts joined), and the first step of a call
// chain through kit::Registry::registerClassMethod. Anything else is refused and logged,
// and the user sees the "not supported" HUD.
//
// Threads: canQuorvelConfig() and the replacements may run on any thread (the scheme rules
// are only tested on the main thread); everything else runs on the main thread.

#include "platform/foundation/value.h"
#include "platform/kit/views/kit_fwd.h"

#include <QPointer>
#include <QString>

#include <functional>

class LCLocalConfigBase;
class LCDeviceInfoManager;
namespace fnd {
class UserDefaults;
}

class LCQuorvelConfig
{
public:
    // What the engine needs from the layers above it, wired at start (src/app).
    struct Hooks
    {
        // Use counters of positive limits, kept in the key-value database: the stored text
        // of a key (null when none), and writing one.
        std::function<QString(const QString &key)> readCounter;
        std::function<void(const QString &key, const QString &value)> writeCounter;
        // The application's own links, asked after the configured ones and before the
        // built-in ones; true when served. Empty: the search link alone is served here.
        std::function<bool(const QString &link)> appLinks;
        // The rating flow (open type 3) and the store address of the app (open type 302).
        std::function<void()> goComment;
        std::function<QString()> appstoreUrl;
    };

    static LCQuorvelConfig &sharedInstance();
    LCQuorvelConfig(LCLocalConfigBase &config, LCDeviceInfoManager &device,
                    fnd::UserDefaults &defaults);
    LCQuorvelConfig(const LCQuorvelConfig &) = delete;
    LCQuorvelConfig &operator=(const LCQuorvelConfig &) = delete;

    void setHooks(Hooks hooks);
    // Installs the eligibility test and the "rmd_configUpdated" runner on the configuration.
    void installConfigHooks();

    // ---- Key-word replacement (inputs are never changed)
    static fnd::Value replaceStr(const fnd::Value &object, const QString &keyWord);
    static fnd::Value replaceDic(const fnd::Value &dic, const QString &keyWord,
                                 bool backMutable = false);
    static fnd::Value replaceArr(const fnd::Value &arr, const fnd::Value &addToArr,
                                 const QString &keyWord, bool backMutable = false);
    static fnd::Value replaceObj(const fnd::Value &object, const fnd::Value &addToArrIfArr,
                                 const QString &keyWord, bool backMutable);

    // ---- Eligibility
    bool canQuorvelConfig(const fnd::Value &item);
    // A dictionary holding "cf_items", "cf_opentype" or "cf_controller_class", or, with a
    // target, "cf_selectorname".
    static bool existQuorvelConfig(const fnd::Value &item, bool hasTarget);
    static bool existQuorvelConfig(const fnd::Value &item, const QObject *target)
    {
        return existQuorvelConfig(item, target != nullptr);
    }
    // The counter name of an item's use limit.
    static QString useCounterKey(const QString &configId);
    // Whether the desktop could open the address (the scheme rules).
    static bool canOpenUrl(const QString &url);

    // ---- Running
    // The entry for every caller: false when the item is not runnable; otherwise the gate
    // (when asked for) or the item runs, and true.
    bool openQuorvelConfigOutSide(const fnd::Value &item, QObject *target);
    void openQuorvelConfigInside(const fnd::Value &item, QObject *target);
    void openQuorvelConfigSingle(const fnd::Value &item, QObject *target);

    // ---- Links and web search (link texts, never parsed URLs: the parts are case-sensitive
    // and carry raw words)
    void openLink(const QString &url);
    bool openLocalLink(const QString &url);
    void openWebViewWithUrlStr(const QString &url);
    QString getBaiduUrl(const QString &word);
    void openBaidu(const QString &word, bool browser);
    // The search word of a "locallinkSearchBook://" link: the text after "://",
    // percent-decoded (null for another link).
    static QString searchBookLinkWord(const QString &link);
    // Opens "BookSearchController" for the link's word; false for another link.
    static bool openSearchBookLink(const QString &link);

    // Seconds the notice stays when an address for the browser cannot be opened.
    static constexpr float kOutsideNoticeSeconds = 3;

    // An address for the desktop's browser (open type 0, a reader's "原网页"). Offline, with no
    // address or with nothing to open it, a notice says so ("无法打开该页面", or the page's
    // title when it has one) instead of nothing happening.
    void openOutside(const QString &url, const QString &title = QString());

private:
    // The registered member a selector names on the object: its first part, else all parts
    // joined ("getConfig:CusKeys:" -> getConfigCusKeys). Null when neither is allowed.
    static QString registeredMember(const QObject *receiver, const QString &selector);
    void showParentalGate(const fnd::Dict &item, QPointer<QObject> target);
    bool countUse(const fnd::Dict &item);
    void showChoiceList(const fnd::Dict &item, const fnd::Array &items, QPointer<QObject> target);
    void callMethod(const fnd::Dict &item, QObject *target);
    void runOpenType(qint64 type, const fnd::Dict &item, QObject *target);
    void showDisclaimer(bool always);
    void share(const fnd::Dict &item);
    void callChain(const fnd::Dict &item);
    bool timeRulesHold(const fnd::Dict &item) const;
    bool versionRulesHold(const fnd::Dict &item) const;
    bool useLimitAllows(const fnd::Dict &item);
    bool schemeRulesHold(const fnd::Dict &item) const;
    QString readCounter(const QString &key) const;

    LCLocalConfigBase &m_config;
    LCDeviceInfoManager &m_device;
    fnd::UserDefaults &m_defaults;
    Hooks m_hooks;
};
