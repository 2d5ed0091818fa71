#pragma once
// The query engine's second half: it deciphers and formats a reply, hands it to the parser
// or the source's script, judges the parsed page, stores or falls back on the reply cache,
// merges successive pages and fetches further ones automatically, retries failed sends,
// and delivers the result to the caller's delegate and/or notification.
//
// Reply cache: a fetched page is written to the cache once the query's result is accepted;
// an entry read from the cache is deleted when the result built from it is rejected. So a
// query that fails without ever reading the store (offline, say) leaves good copies alone.
//
// Threads: everything runs on the thread that delivered the reply (the global queue) or on
// the worker for cache hits; a next page starts on the global queue.
// The delegate is called on the main thread unless userInfo holds "callback_inThread".

#include "engine/network/LPNetWork1.h"

class LPNetWork2 : public LPNetWork1
{
public:
    // Automatic paging stops here unless the pages say "more", "total" or "maxPage".
    static constexpr qint64 kDefaultMaxPages = 50;
    // Limits no site can lift: pages of one automatic run (whatever keeps it going: "more",
    // "total" or "maxPage"), items of its merged list, characters of its joined content, and
    // sends of one query (a "tryCount" above it counts as this), so a hostile or broken site
    // cannot page, grow or retry a query forever.
    static constexpr qint64 kMaxPages = 1000;
    static constexpr qint64 kMaxListItems = 100000;
    static constexpr qint64 kMaxContentChars = qint64(16) << 20;
    static constexpr qint64 kMaxSends = 100;
    // Work one reply's parse may do on markup (fnd::WorkBudget units: XPath steps, nodes copied
    // for the queries inside an item, characters of text taken from nodes). A page of 10,000
    // items with several rules each takes under a million; markup nested deep under every item
    // of a list takes work that grows with items times depth, which this bound ends.
    static constexpr qint64 kMaxParseWork = 8'000'000;
    static const QString kParseWorkText; // the error past it: "页面过于复杂，解析已停止"
    // A source's "filePath" replies are purged once this many have piled up in its sandbox:
    // each source's own, so the total is this many per source in the store.
    static constexpr int kReplyFilePurgeCount = 301;

    LPNetWork2();
    ~LPNetWork2() override;

    // ---- The three hooks of LPNetWork1

    // Configuration errors finish the query; network failures are sent again while
    // "tryCounter" < "tryCount" and the network is up, else processed as missing data.
    void queryConfigFail(const fnd::Dict &config, fnd::Dict userInfo,
                         const std::optional<QString> &configError) override;
    // Processes the data, keeps it for the reply cache or falls back on a stored copy,
    // merges the page and starts the next one or finishes.
    void queryConfigSuccessConfigUserInfoFromCache(const fnd::Dict &config, fnd::Dict userInfo,
                                                   const std::optional<QByteArray> &data,
                                                   bool fromCache) override;
    // The result (nil: the pages merged so far, if any) with its HTML-stripping request,
    // to delivery.
    void queryConfigFinish(const fnd::Dict &config, fnd::Dict userInfo,
                           const fnd::Value &response) override;

    // ---- Hooks for subclasses

    // Deciphered, formatted and parsed reply; nil with *error set when unusable.
    virtual fnd::Value processReceiveData(const std::optional<QByteArray> &data,
                                          const fnd::Dict &config, fnd::Dict userInfo,
                                          QString *error);
    // Whether a parsed page is usable.
    virtual bool checkParserResponse(const fnd::Value &response);
    // Whether a result may be delivered as a success; the base takes any non-nil result.
    virtual bool checkCallBackResponse(const fnd::Value &response, const fnd::Dict &config,
                                       fnd::Dict userInfo);
    // Judges, settles the reply cache, hides the indicator, shows the tip and delivers.
    virtual void callBackResponse(const fnd::Value &response, const fnd::Dict &config,
                                  fnd::Dict userInfo);
    // The result as delivered; the base strips HTML from the keys in "removeHtmlKeys".
    virtual fnd::Value formatCallBackResponse(const fnd::Value &response, const fnd::Dict &config,
                                              fnd::Dict userInfo);
    // A value with HTML stripped from the texts under the listed keys (in place inside
    // containers); key is the key the value stands under.
    virtual fnd::Value removeHtml(const fnd::Value &value, const QString &key, fnd::Dict userInfo);

    // ---- Properties

    const QString &defRemoveHtmlRegex() const;

private:
    // "filePath" replies are written to the sandbox of the query's source.
    fnd::Value formatReply(const QByteArray &bytes, const QString &formatType, quint32 encoding,
                           const QString &source);
    fnd::Value parseReply(const fnd::Value &formatted, const fnd::Dict &config, fnd::Dict userInfo,
                          QString *error);
    QString saveReplyFile(const QByteArray &bytes, const QString &source);
    // Merges a parsed page into the result and starts the next page when the paging rules
    // say so; false when a next page was started.
    bool mergePage(const fnd::Dict &config, fnd::Dict userInfo, const fnd::Dict &page);
    void startNextPage(const fnd::Dict &config, fnd::Dict userInfo, const fnd::Dict &page,
                       qint64 count);
    // Keeps fetched data for the cache or re-enters with a stored copy; true when it did.
    bool fallBackOnStore(const fnd::Dict &config, fnd::Dict userInfo, const fnd::Value &result);
    void noteForCache(fnd::Dict userInfo, const std::optional<QByteArray> &data,
                      const fnd::Value &result, bool fromCache);
    void showTip(const fnd::Dict &userInfo);
};
