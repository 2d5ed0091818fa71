/*
 * Checks the texts and numbers that the shared toolbox makes from moments, lengths of time and ISO
 * dates. Functions that take seconds are driven from tables or from local calendar moments, while
 * those that read the current time run under a manual clock installed for one scope. Expected
 * values are exact, including the fixed fallbacks for moments that do not split into fields. The
 * toolbox is one shared object, so a language set by one test is still set in the next; a test
 * that depends on it sets it first.
 */
#include "core/toolbox/LCCommonTool.h"

#include "platform/foundation/clock.h"

#include <QDateTime>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

LCCommonTool &tool()
{
    return LCCommonTool::sharedInstance();
}

// A moment of the local time zone, as the formatters see it.
double localMoment(int y, int mo, int d, int h, int mi, int s)
{
    // The moment is built in the machine's own zone and printed in it again, so the expected texts
    // do not depend on where the tests run.
    return double(QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime).toSecsSinceEpoch());
}

// A moment in the year 1200 before our era: its year prints with a minus sign, so the
// texts no longer split into six fields.
const double kBeforeOurEra = -100000000000.0;

// The seconds are an age for V1 and a length of time for V2 and V4. The text is UTF-8 and goes
// through QString::fromUtf8 before it is compared.
struct TextCase
{
    double seconds;
    const char *text;
};

} // namespace

TEST(Dates, RelativeTimeRoundsToTheLargestUnitReached)
{
    // The unit is chosen from the unrounded seconds, and only then is the quotient rounded: 3599 s
    // is still in minutes, and 3599 / 60 = 59.98 gives 60 minutes, not 1 hour. A month counts as
    // 30 days (2592000 s) and a year as 365 (31536000 s), so 31535999 s comes to 12.17 and prints
    // as 12 months.
    const TextCase cases[] = {
        {-5, "刚刚"},           {0, "刚刚"},         {59, "刚刚"},
        {60, "1分钟前"},        {90, "2分钟前"},     {150, "2分钟前"}, // a tie goes to even
        {3599, "60分钟前"},     {3600, "1小时前"},   {86399, "24小时前"},
        {86400, "1天前"},       {2591999, "30天前"}, {2592000, "1个月前"},
        {31535999, "12个月前"}, {31536000, "1年前"}, {94608000, "3年前"},
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(tool().getLCFormatTimeStringV1(c.seconds), QString::fromUtf8(c.text))
            << c.seconds;
}

TEST(Dates, DurationsInWholeUnitsAndAsAClock)
{
    // Ties go to even here too: 2.5 minutes gives 2 and 1.5 days gives 2. A negative length keeps
    // its sign, unlike in V1.
    const TextCase units[] = {{0, "0分钟"},    {-120, "-2分钟"}, {150, "2分钟"},
                              {7200, "2小时"}, {172800, "2天"},  {86400 * 1.5, "2天"}};
    for (const TextCase &c : units)
        EXPECT_EQ(tool().getLCFormatTimeStringV2(c.seconds), QString::fromUtf8(c.text))
            << c.seconds;

    // The clock drops fractions instead of rounding, and a negative length counts as zero. The
    // hours field appears from 3600 s on and does not wrap at a day: 360000 / 3600 = 100.
    const TextCase clock[] = {{-3, "00:00"},        {0, "00:00"},         {59.9, "00:59"},
                              {61, "01:01"},        {3599, "59:59"},      {3600, "01:00:00"},
                              {3661.5, "01:01:01"}, {360000, "100:00:00"}};
    for (const TextCase &c : clock)
        EXPECT_EQ(tool().getLCFormatTimeStringV4(c.seconds), QString::fromUtf8(c.text))
            << c.seconds;
}

TEST(Dates, TextsOfNowFollowTheInstalledClock)
{
    // A quarter second has an exact binary form, so the time stamp can be compared with plain
    // equality. The date texts below drop it.
    fnd::ManualClock clock(localMoment(2024, 5, 25, 12, 5, 9) + 0.25);
    // Declared after the clock it points to, so it is destroyed first.
    fnd::ScopedClock scoped(&clock);
    EXPECT_EQ(tool().getLastestTimeStamp(), clock.now());
    EXPECT_EQ(tool().getLastestTimeStampStr(), QString::asprintf("%f", clock.now()));
    EXPECT_EQ(tool().getLastestTimeStringWithFormat0(), QStringLiteral("2024-05-25-12-05-09"));
    EXPECT_EQ(tool().getLastestTimeStringWithFormat1(), QStringLiteral("2024-05-25 12:05:09"));
    EXPECT_EQ(tool().getLastestTimeStringWithFormat2(), QStringLiteral("12:05"));
    EXPECT_EQ(tool().getLastestTimeStringWithFormat3(), QStringLiteral("202405251205"));
    EXPECT_EQ(tool().getLastestTimeStringWithFormat4(), QStringLiteral("20240525120509"));
    // Noon counts as afternoon and its hour prints as 0, not 12.
    EXPECT_EQ(tool().getLastestTimeStringWithFormat5(), QStringLiteral("下午0:05"));

    struct Case
    {
        int hour, minute;
        const char *text;
    };
    // Midnight also has hour 0, and 23:59 becomes 23 - 12 = 11. The hour has no leading zero,
    // while the minute keeps two digits.
    for (const Case &c : {Case{0, 30, "上午0:30"}, Case{9, 7, "上午9:07"},
                          Case{11, 59, "上午11:59"}, Case{23, 59, "下午11:59"}}) {
        fnd::ManualClock at(localMoment(2024, 1, 2, c.hour, c.minute, 0));
        fnd::ScopedClock inner(&at);
        EXPECT_EQ(tool().getLastestTimeStringWithFormat5(), QString::fromUtf8(c.text));
    }
}

TEST(Dates, MomentsFormatWithAsciiDigitsWhateverTheLocale)
{
    // Must be taken before setDefault, which changes the default for the whole process.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    const double moment = localMoment(2023, 12, 3, 7, 8, 9);
    EXPECT_EQ(tool().getLCFormatTimeStringV5(moment), QStringLiteral("2023-12-03-07-08-09"));
    EXPECT_EQ(tool().getLCFormatTimeStringV3(moment), QStringLiteral("2023-12-03 07:08"));
    EXPECT_EQ(tool().getLCFormatTimeStringV1(7200), QStringLiteral("2小时前"));
    EXPECT_EQ(tool().getLCFormatTimeStringV4(3600), QStringLiteral("01:00:00"));
    // EXPECT_EQ does not leave the test when it fails, so the old locale is restored in that case
    // too.
    QLocale::setDefault(before);
}

TEST(Dates, MonthAndDayFollowTheInterfaceLanguage)
{
    const double may25 = localMoment(2024, 5, 25, 10, 0, 0);
    const double dec3 = localMoment(2024, 12, 3, 23, 0, 0);
    // Each language is tried with both values of the flag, and the text follows the language
    // alone.
    tool().setLangCn(true);
    EXPECT_EQ(tool().getLCFormatTimeStringV6(may25, false), QStringLiteral("5月25日"));
    EXPECT_EQ(tool().getLCFormatTimeStringV6(dec3, true), QStringLiteral("12月3日"));
    tool().setLangCn(false);
    EXPECT_EQ(tool().getLCFormatTimeStringV6(may25, true), QStringLiteral("May.25"));
    EXPECT_EQ(tool().getLCFormatTimeStringV6(dec3, false), QStringLiteral("Dec.3"));
}

TEST(Dates, TextsThatDoNotSplitIntoSixFieldsFallBack)
{
    EXPECT_EQ(tool().getLCFormatTimeStringV3(kBeforeOurEra), QStringLiteral("2008-08-08 08:08"));
    tool().setLangCn(true);
    // The fallback is the English form even though the language was just set to Chinese.
    EXPECT_EQ(tool().getLCFormatTimeStringV6(kBeforeOurEra, true), QStringLiteral("May.25"));
    // A null and an empty QString compare equal, so either one passes.
    EXPECT_EQ(tool().getLCFormatTimeStringV5(std::nan("")), QString());

    fnd::ManualClock clock(kBeforeOurEra);
    fnd::ScopedClock scoped(&clock);
    EXPECT_EQ(tool().getLastestTimeStringWithFormat1(), QStringLiteral("2008-08-08 08:08:08"));
    EXPECT_EQ(tool().getLastestTimeStringWithFormat2(), QStringLiteral("08:08"));
    EXPECT_EQ(tool().getLastestTimeStringWithFormat3(), QStringLiteral("210808080808"));
    EXPECT_EQ(tool().getLastestTimeStringWithFormat5(), QString());
}

TEST(Dates, TimeStampsParseFromIsoTextWithAnOffset)
{
    // 12:00 at +08:00 and 22:30 of the day before at -05:30 are both 04:00 UTC. The 250 ms become
    // .25, which a double holds exactly.
    const double utc =
        double(QDateTime(QDate(2024, 5, 25), QTime(4, 0, 0, 250), Qt::UTC).toMSecsSinceEpoch()) /
        1000;
    struct Case
    {
        const char *text;
        double expected;
    };
    // Text that does not fit the pattern gives 0. The last row fails because a space stands where
    // the T belongs.
    const Case cases[] = {
        {"2024-05-25T12:00:00.250+0800", utc},
        {"2024-05-25T12:00:00.250+08:00", utc},
        {"2024-05-24T22:30:00.250-0530", utc},
        {"2024-05-25T04:00:00.250Z", utc},
        {"", 0},
        {"not a date", 0},
        {"2024-05-25T12:00:00+0800", 0},     // milliseconds missing
        {"2024-13-25T12:00:00.000+0800", 0}, // no such month
        {"2024-05-25T12:00:00.000+2500", 0}, // no such offset
        {"2024-05-25 12:00:00.000+0800", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tool().getTimeStampWithFormatV2(QString::fromUtf8(c.text)), c.expected) << c.text;
}
