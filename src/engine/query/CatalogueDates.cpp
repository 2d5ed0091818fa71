/*
 * Finds dates in free text by running every known form over it and then settling overlaps. Each
 * form pairs an expression with a converter that reads the expression's named groups, so the group
 * names and the converters have to change together. A converter returns nothing for an impossible
 * date or time, and such a match is dropped before overlaps are settled. Relative forms and dates
 * without a year are worked out from the caller's now, and calendar dates use the machine's local
 * time zone.
 */
#include "engine/query/CatalogueDates.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace cataloguedates {

namespace {

// The Unicode option widens \s and \b, but [0-9] still matches ASCII digits only, which is why the
// text goes through asciiDigits first.
constexpr auto kOptions =
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

// A time of day: "12:30", "12:30:45", "12时", "12点30", "12时30分15秒".
const QString kTime =
    QStringLiteral(R"((?<h>[0-9]{1,2})\s*(?::\s*(?<m1>[0-9]{2})(?:\s*:\s*(?<s1>[0-9]{2}))?)"
                   R"(|[时点點](?:\s*(?<m2>[0-9]{1,2})\s*分?(?:\s*(?<s2>[0-9]{1,2})\s*秒)?)?))");
// The optional T lets "2024-05-06T12:30" match as one date with its time.
const QString kOptionalTime = QStringLiteral(R"((?:\s*T?\s*)") + kTime + QStringLiteral(")?");

// One converted match: its place in the text, used to settle overlaps, and its time in seconds
// since 1970.
struct Found
{
    qsizetype start;
    qsizetype length;
    double seconds;
};

using Convert = std::function<std::optional<double>(const QRegularExpressionMatch &, double now)>;

struct Form
{
    QRegularExpression regex;
    Convert convert;
};

// A group that took no part in the match, or that the form lacks, is captured as empty text and so
// counts as 0.
int number(const QRegularExpressionMatch &m, const QString &name)
{
    return m.captured(name).toInt();
}

// The time of a match; midnight when it has none; nullopt when it names no valid time.
std::optional<QTime> timeOf(const QRegularExpressionMatch &m)
{
    if (m.captured(QStringLiteral("h")).isEmpty()) return QTime(0, 0);
    // Only one branch of kTime can match, so one of the two numbers is always 0: "12:30" gives 30
    // + 0 and "12点30" gives 0 + 30. The groups need different names because a name may appear only
    // once in an expression.
    const int minute = number(m, QStringLiteral("m1")) + number(m, QStringLiteral("m2"));
    const int second = number(m, QStringLiteral("s1")) + number(m, QStringLiteral("s2"));
    const QTime time(number(m, QStringLiteral("h")), minute, second);
    // An hour such as 25 discards the whole match, date included, instead of falling back to
    // midnight.
    if (!time.isValid()) return std::nullopt;
    return time;
}

std::optional<double> localSeconds(const QDate &date, const std::optional<QTime> &time)
{
    if (!date.isValid() || !time) return std::nullopt;
    return double(QDateTime(date, *time, Qt::LocalTime).toSecsSinceEpoch());
}

QDate localDate(double now)
{
    return QDateTime::fromSecsSinceEpoch(qint64(now), Qt::LocalTime).date();
}

std::optional<double> fullDate(const QRegularExpressionMatch &m, double)
{
    const QDate date(number(m, QStringLiteral("y")), number(m, QStringLiteral("mo")),
                     number(m, QStringLiteral("d")));
    return localSeconds(date, timeOf(m));
}

// A month and day without a year: this year's, or last year's when this year's is still
// ahead (a site cannot have updated in the future).
std::optional<double> monthDay(const QRegularExpressionMatch &m, double now)
{
    const int year = localDate(now).year();
    // If now is 3 January 2024, "12月30日" in 2024 lies ahead, so the second round gives 30 December
    // 2023. "2月29日" read in March 2025 is no valid date that year and resolves to 2024.
    for (int y : {year, year - 1}) {
        const auto seconds = localSeconds(
            QDate(y, number(m, QStringLiteral("mo")), number(m, QStringLiteral("d"))), timeOf(m));
        // Up to one day ahead of now still counts as this year: at noon on 6 May, "05-07 08:00" is
        // not pushed back a year.
        if (seconds && *seconds <= now + 86400) return seconds;
    }
    return std::nullopt;
}

std::optional<double> dayWord(const QRegularExpressionMatch &m, double now)
{
    static const QHash<QString, int> kDaysBack{
        {QStringLiteral("今天"), 0}, {QStringLiteral("今日"), 0}, {QStringLiteral("today"), 0},
        {QStringLiteral("昨天"), 1}, {QStringLiteral("昨日"), 1}, {QStringLiteral("yesterday"), 1},
        {QStringLiteral("前天"), 2}};
    // The expression ignores case but the table's keys are lower case, hence toLower. A word added
    // to the expression must be added here too, or it would count as today.
    const int back = kDaysBack.value(m.captured(QStringLiteral("day")).toLower());
    return localSeconds(localDate(now).addDays(-back), timeOf(m));
}

std::optional<double> ago(const QRegularExpressionMatch &m, double now)
{
    const QString unit = m.captured(QStringLiteral("unit")).toLower();
    const QString count = m.captured(QStringLiteral("n"));
    // The last form has no unit group, so an empty unit identifies it.
    if (unit.isEmpty()) return now; // "刚刚", "just now"
    // Units not matched below, "秒" and "second", keep this factor of 1.
    double seconds = 1;
    if (unit.startsWith(u"min") || unit.startsWith(u"分"))
        seconds = 60;
    else if (unit.contains(u"时") || unit.contains(u"時") || unit.startsWith(u"hour"))
        seconds = 3600;
    else if (unit == u"天" || unit == u"日" || unit.startsWith(u"day"))
        seconds = 86400;
    // "半小时前" gives 0.5 * 3600, so 1800 seconds before now; "3小时前" gives 10800.
    const double n = count == u"半" ? 0.5 : count.toDouble();
    return now - n * seconds;
}

const std::vector<Form> &forms()
{
    // Built once, on first use, and shared by later calls. The lookbehinds keep the shorter forms
    // from starting inside a longer date: the month form does not pick "5月6日" out of "2024年5月6日",
    // nor the dashed one "05-06 12:30" out of "2024-05-06 12:30". That dashed form insists on a
    // time, since two numbers joined by a dash could be something else.
    static const std::vector<Form> all{
        {QRegularExpression(
             QStringLiteral(R"((?<![0-9])(?<y>[0-9]{4})\s*[-/.年]\s*(?<mo>[0-9]{1,2})\s*[-/.月]\s*)"
                            R"((?<d>[0-9]{1,2})(?![0-9])\s*[日号]?)") +
                 kOptionalTime,
             kOptions),
         fullDate},
        {QRegularExpression(
             QStringLiteral(R"((?<![0-9年])(?<mo>[0-9]{1,2})\s*月\s*(?<d>[0-9]{1,2})\s*[日号])") +
                 kOptionalTime,
             kOptions),
         monthDay},
        {QRegularExpression(
             QStringLiteral(R"((?<![0-9./-])(?<mo>[0-9]{1,2})-(?<d>[0-9]{1,2})\s+)") + kTime,
             kOptions),
         monthDay},
        {QRegularExpression(
             QStringLiteral(R"((?<day>今天|今日|昨天|昨日|前天|\btoday\b|\byesterday\b)\s*)") +
                 QStringLiteral("(?:") + kTime + QStringLiteral(")?"),
             kOptions),
         dayWord},
        {QRegularExpression(
             QStringLiteral(
                 R"((?<n>[0-9]+|半)\s*(?<unit>秒|分钟|分鐘|个小时|個小時|小时|小時|天|日)\s*[以之]?前)"),
             kOptions),
         ago},
        {QRegularExpression(
             QStringLiteral(R"((?<n>[0-9]+)\s*(?<unit>second|minute|min|hour|day)s?\s+ago\b)"),
             kOptions),
         ago},
        {QRegularExpression(QStringLiteral(R"(刚刚|剛剛|\bjust now\b)"), kOptions), ago},
    };
    return all;
}

// Full-width digits and colons as ASCII, one unit for one, so positions stay.
QString asciiDigits(QString text)
{
    for (QChar &c : text) {
        // The digits are contiguous in both ranges, so the offset carries over: U+FF15 is 5 past
        // U+FF10 and becomes '5'.
        if (c >= QChar(0xFF10) && c <= QChar(0xFF19))
            c = QChar(u'0' + (c.unicode() - 0xFF10));
        else if (c == QChar(0xFF1A))
            c = QChar(u':');
    }
    return text;
}

} // namespace

QList<double> datesInText(const QString &text, double now)
{
    const QString plain = asciiDigits(text);
    std::vector<Found> found;
    for (const Form &form : forms()) {
        for (auto it = form.regex.globalMatch(plain); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // A match that converts to nothing is left out, so it cannot push aside a valid match
            // it overlaps.
            if (const auto seconds = form.convert(m, now))
                found.push_back({m.capturedStart(), m.capturedLength(), *seconds});
        }
    }
    // Where forms overlap, the one that starts first, then the longer one, names the date.
    std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
        return a.start != b.start ? a.start < b.start : a.length > b.length;
    });
    QList<double> dates;
    qsizetype end = 0;
    for (const Found &f : found) {
        // In "2024年 5月6日" the full date covers positions 0 to 9 and the month form also matches
        // from 6. The full date sorts first and sets end to 10, so the second match is skipped and
        // one date results.
        if (f.start < end) continue;
        dates.append(f.seconds);
        end = f.start + f.length;
    }
    return dates;
}

} // namespace cataloguedates
