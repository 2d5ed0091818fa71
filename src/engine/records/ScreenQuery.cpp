/*
 * Packs a screen's search or record arguments into parser params, then wraps those in the user
 * info that travels with the query.
 */
#include "engine/records/ScreenQuery.h"

using fnd::Dict;

ParserParams ScreenQuery::searchPage(const QString &keyWord, qint64 pageIndex, qint64 offset)
{
    return ParserParams{Dict{{QStringLiteral("keyWord"), keyWord},
                             {QStringLiteral("pageIndex"), pageIndex},
                             {QStringLiteral("offset"), offset}}};
}

ParserParams ScreenQuery::word(const QString &keyWord)
{
    return ParserParams{Dict{{QStringLiteral("keyWord"), keyWord}}};
}

ParserParams ScreenQuery::about(const fnd::Value &queryInfo)
{
    return ParserParams{Dict{{QStringLiteral("queryInfo"), queryInfo}}};
}

Dict ScreenQuery::userInfo(const fnd::Value &callbackTarget, const ParserParams &params)
{
    // Stores the bare dictionary rather than the ParserParams struct, because
    // QueryReply::sentParams() reads this key back with dict().
    return Dict{{QStringLiteral("callback_target"), callbackTarget}, {kParserParams, params.d}};
}
