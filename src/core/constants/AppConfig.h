#pragma once
// Constants many screens share and the rules that identify a book across sources: the
// book key made from name and author, the book's private folder, the forbidden-book table
// and the base configuration, the one-line summary of a book's facts, list and shelf sizes
// and colours, and the auto-read speed grade.
//
// Book keys, folders and summaries may be asked for from any thread; the cached tables and
// the auto-read grade belong to the main thread.

#include "core/device/DynamicColor.h"
#include "platform/foundation/character_set.h"
#include "platform/foundation/value.h"

#include <QSizeF>
#include <QStringList>

#include <mutex>

class LCLocalConfigBase;
class LCDeviceInfoManager;

class AppConfig
{
public:
    static AppConfig &sharedInstance();
    AppConfig(LCLocalConfigBase &config, LCDeviceInfoManager &device);
    AppConfig(const AppConfig &) = delete;
    AppConfig &operator=(const AppConfig &) = delete;

    // "作者：", "作者:": prefixes removed from authors.
    const QStringList &arrAuthorPre() const { return m_arrAuthorPre; }
    // White space, line ends, control and unassigned characters.
    const fnd::CharacterSet &bookInfoCharSet() const { return m_bookInfoCharSet; }
    // bookInfoCharSet plus punctuation and symbols.
    const fnd::CharacterSet &bookKeyCharSet() const { return m_bookKeyCharSet; }

    // Name (trimmed, at most 20 UTF-16 units) + "_" + author (prefixes removed, trimmed,
    // at most 20 units), without any "/"; nil when the name is not a text or trims to
    // nothing.
    fnd::Value getBookKeyByBookName(const fnd::Value &bookName, const fnd::Value &author) const;
    // Of a book's "bookName" and "author"; nil for anything but a dictionary.
    fnd::Value getBookKey(const fnd::Value &book) const;
    // The private data folder + "/qvfolder/book/" + key (not created). Nil for a missing
    // key and for one that could name a folder outside the books' ("/", "." or "..").
    fnd::Value getBookDirByBookKey(const fnd::Value &bookKey) const;
    fnd::Value getBookDir(const fnd::Value &book) const;

    // The configuration's "forbidBookKeys" (book key -> text shown on opening such a book),
    // kept once found; nil when the configuration has none.
    fnd::Value forbidBookkeys();
    void setForbidBookkeys(const fnd::Value &v);
    // The configuration's "baseConfig" for this device kind, else the enciphered bundle
    // file "dir_res/dir_readview/web_reload@2x.png"; kept once found.
    fnd::Value baseConfig();
    void setBaseConfig(const fnd::Value &v);

    // Author (with addAuthor), category, status and word count joined by "·".
    QString formatBookMoreInfo(const fnd::Value &book, bool addAuthor) const;

    // The auto-read speed grade; outside [min, max] (the unset 0 included) it becomes 5.
    double autoReadRate();
    void setAutoReadRate(double rate) { m_autoReadRate = rate; }
    double autoReadRateMin() const { return 1.0; }
    // 14 on screens of scale 3 or more, else 11.
    double autoReadRateMax() const;

    float bookListRowHeight() const { return 122; }
    QSizeF bookListImgSize() const { return {73, 98}; }
    QSizeF bookShelfImgSize() const { return {60, 84}; }
    DynamicColor bookCoverBgColor() const;
    DynamicColor bookShelfDesColor() const;
    DynamicColor bookShelfTitleColor() const;

private:
    LCLocalConfigBase &m_config;
    LCDeviceInfoManager &m_device;
    const QStringList m_arrAuthorPre;
    const fnd::CharacterSet m_bookInfoCharSet;
    const fnd::CharacterSet m_bookKeyCharSet;
    std::mutex m_mutex;
    fnd::Value m_forbidBookkeys;
    fnd::Value m_baseConfig;
    double m_autoReadRate = 0;
};
