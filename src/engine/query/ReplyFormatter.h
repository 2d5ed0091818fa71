#pragma once
// How the shared query engine tidies a usable reply before it reaches the caller, per
// action: catalogue titles, store-page book entries, related words, and chapter text
// (runs of spaces, simplified or traditional characters by the "fanjianZi" setting, the
// book's content filter). A book detail is merged into the book the query was about.
//
// Runs on the query's worker thread. The merge of a detail changes a book record, which
// belongs to the main thread, so it is handed there.

#include "engine/query/ChapterFormat.h"
#include "engine/query/ContentFilter.h"
#include "platform/foundation/value.h"

class AppConfig;
class BookSourceManagerBase;
class BookSourceModelManager;
class LCSettingManager;

class ReplyFormatter
{
public:
    struct Services
    {
        AppConfig &app;
        LCSettingManager &settings;
        BookSourceModelManager &store;
        // Merges a detail into the queried book.
        BookSourceManagerBase &books;
    };

    ReplyFormatter(const Services &services, const ContentFilterTable &filters);

    // The chapter text of a "chapterContent" reply (a text, or a dictionary's "content"),
    // cleaned; other values come back as they are.
    fnd::Value chapterText(const fnd::Value &reply, const fnd::Dict &userInfo) const;
    // How the chapter texts of the book (its key) from the source are tidied now.
    ChapterFormat chapterFormat(const QString &bookKey, const QString &sourceName) const;
    // Titles of a "chapterList" reply's entries, in place: HTML stripped from the asked
    // keys, trimmed, line breaks as ".", an empty title "第N章".
    void chapterList(const fnd::Value &reply, const fnd::Dict &userInfo) const;
    // A trimmed catalogue title on one line, as the catalogue lists it and the shelf
    // compares it with the reading place: line breaks as ".".
    static QString oneLine(QString title);
    // Entries of a "bookWorld" reply, in place: entries without a name or of a forbidden
    // book removed, fields trimmed, covers made absolute against the config's "host".
    void bookWorld(const fnd::Value &reply, const fnd::Dict &config,
                   const fnd::Dict &userInfo) const;
    // The texts of a "relatedWord" reply (an array, or a dictionary's "list").
    static fnd::Array relatedWords(const fnd::Value &reply);
    // A "bookDetail" result without "bookName" and "author", merged (on the main thread)
    // into userInfo "queryBook" as the source "querySourceName" sees it.
    void mergeDetail(const fnd::Value &detail, const fnd::Dict &userInfo) const;

private:
    // Strips HTML from the entry's keys named in userInfo "removeHtmlKeys", with
    // "removeHtmlRegex", and trims them.
    void stripEntry(fnd::Dict entry, const fnd::Dict &userInfo) const;
    QString trimmed(const QString &text) const;

    Services m_services;
    const ContentFilterTable &m_filters;
};
