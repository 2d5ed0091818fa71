#pragma once
// A book's content filter: texts the reader keeps out of that book's chapters, from the
// records of the book's "bookFilter.plist" ("lcrecordkey_key" the text to find,
// "lcrecordkey_content" its replacement; empty or absent deletes the text).
//
// An installed filter is never changed: installing a new one replaces the table's entry
// whole, so a query thread that is still applying the old filter keeps a consistent one.

#include "platform/foundation/value.h"

#include <QHash>
#include <QRegularExpression>

#include <memory>
#include <mutex>
#include <optional>

struct ContentFilter
{
    // Deletes any one of many texts in one pass (case-insensitive); absent when there are
    // fewer than five deletions.
    std::optional<QRegularExpression> value;
    // Filter records applied one by one, longest text first.
    fnd::Array items;

    // The filter made of filter records; nullptr for nil or an empty list.
    static std::shared_ptr<const ContentFilter> make(const fnd::Value &filters);
    // Deletes the matches of value, then replaces each record's text (case-sensitive).
    QString apply(QString text) const;
};

// Book key -> installed filter. Safe from any thread.
class ContentFilterTable
{
public:
    // Installs the book's filter, or removes it for nil or an empty list; nothing for an
    // empty key.
    void update(const QString &bookKey, const fnd::Value &filters);
    std::shared_ptr<const ContentFilter> filterFor(const QString &bookKey) const;

private:
    mutable std::mutex m_mutex;
    QHash<QString, std::shared_ptr<const ContentFilter>> m_filters;
};
