#pragma once
// Completing a relative address against a site's host, as rules and replies give them:
// "//cdn.example/a.jpg", "/a.jpg", "a.jpg" or "://x". Addresses that already begin with
// "http" and hosts shorter than 11 characters (no real site address) leave the address as
// it is.

#include <QString>

namespace engineurl {

QString fullUrlByHost(const QString &host, const QString &url);

} // namespace engineurl
