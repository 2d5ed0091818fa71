#include "engine/query/ContentFilter.h"

#include <QStringList>

#include <algorithm>

namespace {

const QString kFind = QStringLiteral("lcrecordkey_key");
const QString kReplacement = QStringLiteral("lcrecordkey_content");

// Five or more deletions are done by one expression: one pass over the chapter instead of
// one per text.
constexpr qsizetype kMinDeletionsForPattern = 5;

QString findText(const fnd::Value &record)
{
    return record[kFind].toString();
}
QString replacementText(const fnd::Value &record)
{
    return record[kReplacement].toString();
}

// The records with a text to find, longest text first (equal lengths keep their order), as
// copies of their own: the user's file may change while a filter is in use.
fnd::Array sortedRecords(const fnd::Array &filters)
{
    std::vector<fnd::Value> records;
    for (const fnd::Value &record : filters) {
        if (record.isDict() && !findText(record).isEmpty())
            records.push_back(
                fnd::Dict{{kFind, findText(record)}, {kReplacement, replacementText(record)}});
    }
    std::stable_sort(records.begin(), records.end(), [](const fnd::Value &a, const fnd::Value &b) {
        return findText(a).size() > findText(b).size();
    });
    fnd::Array sorted;
    for (const fnd::Value &record : records)
        sorted.append(record);
    return sorted;
}

// Matches any of the texts literally, case-insensitive; nullopt when it does not compile.
std::optional<QRegularExpression> deletionPattern(const QStringList &texts)
{
    QStringList escaped;
    for (const QString &text : texts)
        escaped.append(QRegularExpression::escape(text));
    QRegularExpression re(escaped.join(u'|'), QRegularExpression::CaseInsensitiveOption |
                                                  QRegularExpression::UseUnicodePropertiesOption);
    if (!re.isValid()) return std::nullopt;
    return re;
}

} // namespace

std::shared_ptr<const ContentFilter> ContentFilter::make(const fnd::Value &filters)
{
    if (!filters.isArray() || filters.array().isEmpty()) return nullptr;
    const fnd::Array records = sortedRecords(filters.array());
    fnd::Array replacements;
    QStringList deletions;
    for (const fnd::Value &record : records) {
        if (replacementText(record).isEmpty())
            deletions.append(findText(record));
        else
            replacements.append(record);
    }

    auto filter = std::make_shared<ContentFilter>();
    filter->items = records;
    if (deletions.size() >= kMinDeletionsForPattern) {
        if (auto pattern = deletionPattern(deletions)) {
            filter->value = std::move(pattern);
            filter->items = replacements;
        }
    }
    return filter;
}

QString ContentFilter::apply(QString text) const
{
    if (value) text.remove(*value);
    for (const fnd::Value &record : items)
        text.replace(findText(record), replacementText(record));
    return text;
}

void ContentFilterTable::update(const QString &bookKey, const fnd::Value &filters)
{
    if (bookKey.isEmpty()) return;
    std::shared_ptr<const ContentFilter> filter = ContentFilter::make(filters);
    std::lock_guard lock(m_mutex);
    if (filter)
        m_filters.insert(bookKey, std::move(filter));
    else
        m_filters.remove(bookKey);
}

std::shared_ptr<const ContentFilter> ContentFilterTable::filterFor(const QString &bookKey) const
{
    std::lock_guard lock(m_mutex);
    return m_filters.value(bookKey);
}
