#pragma once
// The queries the screens make, built and read back without naming the keys: the parser
// params of a search page, a word or a query about one record, the user info that carries
// them, and what a reply's user info tells (the params sent, the chapter asked for, the
// source asked). The dictionaries are the engine's own, key for key and in the order the
// scripts have always seen them.

#include "engine/records/QueryRecords.h"

struct ScreenQuery
{
    static inline const QString kParserParams = QStringLiteral("parserParams");

    // One page of a word's search: {"keyWord", "pageIndex", "offset"} (the items listed).
    static ParserParams searchPage(const QString &keyWord, qint64 pageIndex, qint64 offset);
    // A query on a word alone (related words).
    static ParserParams word(const QString &keyWord);
    // A query about one record: a book's detail or catalogue, a chapter, a list's entry.
    static ParserParams about(const fnd::Value &queryInfo);
    // A query's user info: the reply goes to callbackTarget (LPNetWorkDelegate::targetValue),
    // the parser reads params.
    static fnd::Dict userInfo(const fnd::Value &callbackTarget, const ParserParams &params);
};

// A reply's user info, as the engine hands it back.
struct QueryReply
{
    fnd::Dict d;

    // The parser params as sent (empty when none).
    ParserParams sentParams() const
    {
        return ParserParams{d.value(ScreenQuery::kParserParams).dict()};
    }
    // The chapter a chapter or track query asked for (the engine notes it; 0 when absent).
    qint64 cpIndex() const { return d.value(QStringLiteral("cpIndex")).toInt(); }
    // The source asked.
    QString querySourceName() const
    {
        return d.value(QStringLiteral("querySourceName")).toString();
    }
    // The address the reply's list came from, when the parser noted it (nil otherwise).
    fnd::Value responseUrl() const { return sentParams().d.value(QStringLiteral("responseUrl")); }
    // The query failed because its site could not be reached at all (no network, connection
    // refused, no such host, timed out).
    bool unreachable() const { return d.value(QStringLiteral("netUnreachable")).toBool(); }
};
