/*
 * Turns moments and durations into display texts, and parses one ISO-style timestamp back into
 * seconds. Moments are seconds since the epoch, and getLCFormatTimeStringV5 is the one place that
 * renders them, in local time with dashes between six fields. The other moment formats rearrange
 * that text, and those that split it fall back to a fixed or null string when six fields do not
 * come out. Duration formats work on plain seconds and never touch the calendar. The only shared
 * state is m_langCn, which setLangCn stores and getLCFormatTimeStringV6 reads.
 */
#include "core/toolbox/LCCommonTool.h"

#include "platform/foundation/clock.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <limits>

// Date, clock, duration and relative-time texts. Qt's date formatting is stateless and
// always uses the C locale for numeric patterns, so no shared formatter (and no lock) is
// needed and the digits stay ASCII whatever the user's locale.

namespace {

const char *const kEnglishMonth[12] = {"Jan.", "Feb.", "Mar.", "Apr.", "May.", "Jun.",
                                       "Jul.", "Aug.", "Sep.", "Oct.", "Nov.", "Dec."};

// "%.0f" as C's printf writes it (ties go to the even neighbour), then the unit.
QString roundedWithUnit(double value, const char16_t *unit)
{
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.0f", value);
    return QString::fromLatin1(digits) + QString::fromUtf16(unit);
}

// The six fields year, month, day, hour, minute, second of a formatted moment; false when
// the text does not split into exactly six (a year before 1 carries its own minus sign).
bool sixFields(const QString &formatted, QStringList *fields)
{
    *fields = formatted.split(u'-');
    return fields->size() == 6;
}

} // namespace

double LCCommonTool::getLastestTimeStamp()
{
    return fnd::Clock::current().now();
}

QString LCCommonTool::getLastestTimeStampStr()
{
    return QString::asprintf("%f", getLastestTimeStamp());
}

// Gives a null string for NaN, infinity or an out-of-range moment. Splitting that yields a single
// empty field, so sixFields fails and the callers take their fallbacks.
QString LCCommonTool::getLCFormatTimeStringV5(double moment)
{
    // Beyond this the moment is no date any calendar shows.
    if (!std::isfinite(moment) || std::fabs(moment) > 1e14) return QString();
    // Floor, not truncation, keeps moments before 1970 in the right second: -0.0005 becomes -1 ms,
    // not 0. The limit above keeps the product within 1e17, which fits in qint64.
    const auto msecs = qint64(std::floor(moment * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime)
        .toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss"));
}

QString LCCommonTool::getLastestTimeStringWithFormat0()
{
    return getLCFormatTimeStringV5(getLastestTimeStamp());
}

QString LCCommonTool::getLastestTimeStringWithFormat1()
{
    QStringList f;
    if (!sixFields(getLastestTimeStringWithFormat0(), &f))
        return QStringLiteral("2008-08-08 08:08:08");
    return QStringLiteral("%1-%2-%3 %4:%5:%6").arg(f[0], f[1], f[2], f[3], f[4], f[5]);
}

QString LCCommonTool::getLastestTimeStringWithFormat2()
{
    QStringList f;
    if (!sixFields(getLastestTimeStringWithFormat0(), &f)) return QStringLiteral("08:08");
    return f[3] + u':' + f[4];
}

// Year to minute without separators, so 2024-03-05-09-07-30 becomes "202403050907";
// getLastestTimeStringWithFormat4 keeps the seconds as well.
QString LCCommonTool::getLastestTimeStringWithFormat3()
{
    QStringList f;
    if (!sixFields(getLastestTimeStringWithFormat0(), &f)) return QStringLiteral("210808080808");
    return f[0] + f[1] + f[2] + f[3] + f[4];
}

QString LCCommonTool::getLastestTimeStringWithFormat4()
{
    return getLastestTimeStringWithFormat0().remove(u'-');
}

QString LCCommonTool::getLastestTimeStringWithFormat5()
{
    QStringList f;
    if (!sixFields(getLastestTimeStringWithFormat0(), &f)) return QString();
    const int hour = f[3].toInt();
    const int minute = f[4].toInt();
    // Hours run from 0 to 11 in both halves of the day, unpadded: 15:07 gives "下午3:07", 12:05
    // gives "下午0:05" and 00:05 gives "上午0:05".
    const bool afternoon = hour >= 12 && hour <= 23;
    return (afternoon ? QStringLiteral("下午") : QStringLiteral("上午")) +
           QString::number(afternoon ? hour - 12 : hour) + u':' +
           QStringLiteral("%1").arg(minute, 2, 10, QLatin1Char('0'));
}

// The unit is chosen before rounding, largest first, with a year of 365 days and a month of 30. So
// 3599 seconds gives "60分钟前", not an hour, and 5400 seconds (1.5 hours) gives "2小时前". Anything
// under a minute, negative values and NaN included, ends at the last line.
QString LCCommonTool::getLCFormatTimeStringV1(double seconds)
{
    if (seconds >= 31536000) return roundedWithUnit(seconds / 31536000, u"年前");
    if (seconds >= 2592000) return roundedWithUnit(seconds / 2592000, u"个月前");
    if (seconds >= 86400) return roundedWithUnit(seconds / 86400, u"天前");
    if (seconds >= 3600) return roundedWithUnit(seconds / 3600, u"小时前");
    if (seconds >= 60) return roundedWithUnit(seconds / 60, u"分钟前");
    return QStringLiteral("刚刚");
}

QString LCCommonTool::getLCFormatTimeStringV2(double seconds)
{
    if (seconds >= 86400) return roundedWithUnit(seconds / 86400, u"天");
    if (seconds >= 3600) return roundedWithUnit(seconds / 3600, u"小时");
    // No "just now" case here: 20 seconds rounds to "0分钟".
    return roundedWithUnit(seconds / 60, u"分钟");
}

QString LCCommonTool::getLCFormatTimeStringV3(double moment)
{
    QStringList f;
    if (!sixFields(getLCFormatTimeStringV5(moment), &f)) return QStringLiteral("2008-08-08 08:08");
    return QStringLiteral("%1-%2-%3 %4:%5").arg(f[0], f[1], f[2], f[3], f[4]);
}

QString LCCommonTool::getLCFormatTimeStringV4(double seconds)
{
    // Written as a negated test so that NaN, which fails every comparison, is caught along with
    // zero and negatives.
    if (!(seconds > 0)) return QStringLiteral("00:00");
    // Converting a double that qint64 cannot hold is undefined, so huge values and infinity are
    // capped first. The fraction is dropped, not rounded.
    const qint64 n = seconds >= 9e18 ? std::numeric_limits<qint64>::max() : qint64(seconds);
    const qint64 h = n / 3600;
    const qint64 m = (n - 3600 * h) / 60;
    const qint64 s = n - 3600 * h - 60 * m;
    auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    // Hours appear only from 3600 on: 3725.9 gives "01:02:05" and 65 gives "01:05". Two digits is
    // a minimum width, so 360000 gives "100:00:00".
    if (n >= 3600) return two(h) + u':' + two(m) + u':' + two(s);
    return two(m) + u':' + two(s);
}

QString LCCommonTool::getLCFormatTimeStringV6(double moment, bool useLan)
{
    Q_UNUSED(useLan) // kept by the callers; the interface language alone decides
    QStringList f;
    if (!sixFields(getLCFormatTimeStringV5(moment), &f)) return QStringLiteral("May.25");
    const int month = f[1].toInt();
    const int day = f[2].toInt();
    if (m_langCn.load()) return QStringLiteral("%1月%2日").arg(month).arg(day);
    // The bound keeps the table index within 0 to 11 whatever number the month field parsed to.
    return QString::fromLatin1(kEnglishMonth[qBound(1, month, 12) - 1]) + QString::number(day);
}

// Returns seconds since the epoch with a millisecond fraction, or 0 for text that does not fit, so
// the epoch itself cannot be told from a failure. Exactly three fraction digits and a zone are
// required. "2024-01-01T08:00:00.500+08:00" has offset 28800 and gives 1704067200.5.
double LCCommonTool::getTimeStampWithFormatV2(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})\.(\d{3})(Z|[+-]\d{2}:?\d{2})$)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) return 0;
    auto num = [&m](int i) { return m.capturedView(i).toInt(); };
    const QDate date(num(1), num(2), num(3));
    const QTime time(num(4), num(5), num(6), num(7));
    if (!date.isValid() || !time.isValid()) return 0;
    int offset = 0;
    // Dropping the colon gives "+08:00" and "+0800" the same layout, so the hour and minute digits
    // sit at fixed positions.
    const QString zone = m.captured(8).remove(u':');
    if (zone != u"Z") {
        const int hours = zone.mid(1, 2).toInt();
        const int minutes = zone.mid(3, 2).toInt();
        if (hours > 23 || minutes > 59) return 0;
        offset = (zone.startsWith(u'-') ? -1 : 1) * (hours * 3600 + minutes * 60);
    }
    return double(QDateTime(date, time, Qt::OffsetFromUTC, offset).toMSecsSinceEpoch()) / 1000.0;
}

void LCCommonTool::setLangCn(bool langCn)
{
    m_langCn.store(langCn);
}
