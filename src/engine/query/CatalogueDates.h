#pragma once
// Dates in the free text a site writes beside its catalogue ("更新时间：2024-05-06 12:30",
// "2024年5月6日", "昨天 08:15", "3小时前" ...), for the catalogue's update time.
//
// Recognised, in the local time zone, with ASCII or full-width digits:
// - year, month and day with "-", "/", "." or "年月日", optionally followed by a time
//   ("12:30", "12:30:45", "12时30分", "12点30分");
// - month and day with "月" and "日"/"号" (the year is the latest one that does not put
//   the date in the future), and "05-06 12:30" with a time;
// - "今天", "今日", "昨天", "昨日", "前天", "today", "yesterday", with or without a time
//   (without one: the day's start);
// - "刚刚", "N秒前", "N分钟前", "半小时前", "N小时前", "N天前", "N minutes ago" and the
//   like, counted back from now.
// A bare number is no date (a site's own seconds count is handled by the caller).

#include <QList>
#include <QString>

namespace cataloguedates {

// Seconds since 1970 of every date found, in text order; now is seconds since 1970.
QList<double> datesInText(const QString &text, double now);

} // namespace cataloguedates
