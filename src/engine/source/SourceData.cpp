/*
 * Turns a source's name into a folder name and clears, store by store, what is filed under that
 * name.
 */
#include "engine/source/SourceData.h"

#include "engine/network/LPNetWork1.h"
#include "engine/script/LCJSTool.h"
#include "platform/net/cookie_jar.h"

#include <QCryptographicHash>

namespace sourcedata {

QString folderName(const QString &source)
{
    // Changing the encoding or the hash would leave existing folders unreachable under their old
    // names.
    const QByteArray digest =
        QCryptographicHash::hash(source.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("p_") + QString::fromLatin1(digest.left(32));
}

void forget(const QString &source)
{
    LCJSTool::forgetSource(source);
    LPNetWork1::forgetReplies(source);
    net::CookieJar::shared().removePartition(source);
}

} // namespace sourcedata
