// Dates a site writes beside its catalogue, in the local time zone.

#include "engine/query/CatalogueDates.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

// Compares the dates found in a text with expected seconds, for texts that hold dates and for
// look-alikes that must give none. The expected values come from local, which converts through
// Qt's local time, so the tests hold in whatever zone they run. The fixed kNow is passed to each
// call as the present, from which relative dates and missing years are worked out.
double local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return double(QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime).toSecsSinceEpoch());
}

// 2025-06-15 10:00 local time.
const double kNow = local(2025, 6, 15, 10);

} // namespace

TEST(CatalogueDates, WrittenForms)
{
    struct Case
    {
        const char16_t *text;
        QList<double> dates;
    };
    // Without a year, the latest such day not after kNow is expected: 5月6日 falls in 2025, 12月30号
    // in 2024. A named day without a time means midnight, while 2天前 keeps the time of day, 10:00.
    const Case cases[] = {
        {u"更新时间：2024-05-06 12:30", {local(2024, 5, 6, 12, 30)}},
        {u"2024/5/6 08:05:09", {local(2024, 5, 6, 8, 5, 9)}},
        {u"2024.05.06", {local(2024, 5, 6)}},
        {u"2024-05-06T12:30:00", {local(2024, 5, 6, 12, 30)}},
        {u"２０２４年５月６日 １２：３０", {local(2024, 5, 6, 12, 30)}},
        {u"2024年05月06日12时30分15秒", {local(2024, 5, 6, 12, 30, 15)}},
        {u"2024年5月6日12点", {local(2024, 5, 6, 12)}},
        {u"5月6日 21:00", {local(2025, 5, 6, 21)}},
        {u"12月30号", {local(2024, 12, 30)}},
        {u"更新于 06-14 23:59", {local(2025, 6, 14, 23, 59)}},
        {u"今天 09:15", {local(2025, 6, 15, 9, 15)}},
        {u"昨天", {local(2025, 6, 14)}},
        {u"前天 8:00", {local(2025, 6, 13, 8)}},
        {u"Yesterday 07:30", {local(2025, 6, 14, 7, 30)}},
        {u"3小时前", {kNow - 3 * 3600}},
        {u"半小时前", {kNow - 1800}},
        {u"15分钟前更新", {kNow - 900}},
        {u"2天前", {kNow - 2 * 86400}},
        {u"5 minutes ago", {kNow - 300}},
        {u"刚刚", {kNow}},
        {u"从2024-01-02到2024-03-04", {local(2024, 1, 2), local(2024, 3, 4)}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cataloguedates::datesInText(QString::fromUtf16(c.text), kNow), c.dates)
            << QString::fromUtf16(c.text).toStdString();
}

TEST(CatalogueDates, NotDates)
{
    // Includes digits without separators and impossible days: 2023 has no 29 February.
    for (const char16_t *text : {u"1700000000", u"20240506", u"第12章", u"2024-13-40",
                                 u"2023-02-29", u"连载中", u"v1.2.3"})
        EXPECT_TRUE(cataloguedates::datesInText(QString::fromUtf16(text), kNow).isEmpty())
            << QString::fromUtf16(text).toStdString();
}
