#pragma once
// The chapter-text query of a book on its source in use, as the page containers send it.
// The engine's query manager serves unless another one is installed (tests).

#include "platform/foundation/value.h"

#include <QString>

class LPNetWorkDelegate;
class QObject;

class ReaderChapterQuery
{
public:
    virtual ~ReaderChapterQuery() = default;
    // Sends the query of chapter cpIndex (catalogue entry cpInfo) with the cache policy and
    // the caller's keys in userInfo, which the reply brings back. The reply reaches target
    // while guard (when given) lives, on the main thread, or on the worker that delivers it
    // when userInfo holds "callback_inThread". Empty when the query was sent, else the
    // reason for the user. Main thread only.
    virtual QString queryChapter(fnd::Dict book, const fnd::Value &cpInfo, qint64 cpIndex,
                                 const fnd::Dict &userInfo, LPNetWorkDelegate *target,
                                 QObject *guard, int cachePolicy) = 0;
    // The error text of a finished query (empty when there is none).
    virtual QString errorByUserInfo(const fnd::Dict &userInfo) = 0;

    // The installed query, else the engine's.
    static ReaderChapterQuery &current();
    // nullptr puts the engine's back.
    static void install(ReaderChapterQuery *query);
};
