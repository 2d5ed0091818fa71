#pragma once
// Why a page could not be loaded, said in the app's language: the web engine names a failed
// connection by its network error ("net::ERR_NAME_NOT_RESOLVED", code -105). The common
// errors get a reason of their own, any other a general one; the engine's name of the error
// follows in brackets, for whoever has to look further.

#include <QString>

namespace web {

// code: the engine's network error (negative); engineText: its name of the error, possibly
// empty; certificate: the load failed on the site's certificate.
QString loadFailureText(int code, const QString &engineText, bool certificate);

} // namespace web
