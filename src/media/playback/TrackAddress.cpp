#include "media/playback/TrackAddress.h"

#include "platform/foundation/json.h"

namespace playback {

TrackReply readTrackReply(const fnd::Value &reply, const fnd::Value &catalogueUrl,
                          const fnd::Value &defaultHeaders)
{
    TrackReply out;
    out.headers = defaultHeaders;
    fnd::Value address;
    if (reply.isText() && reply.text().startsWith(QLatin1Char('{'))) {
        const fnd::Value parsed = fnd::json::parse(reply.text().toUtf8());
        const fnd::Value headers = parsed[QStringLiteral("httpHeaders")];
        if (headers.isDict()) {
            bool allText = true;
            for (const auto &[key, value] : headers.dict())
                allText = allText && value.isText();
            if (allText) out.headers = headers;
        }
        out.forbidCache = parsed[QStringLiteral("forbidCache")].toBool();
        address = parsed[QStringLiteral("url")];
    } else {
        address = reply;
    }
    // No address, or an empty one, names none: the catalogue's entry plays.
    if (address.isText()) out.address = address.text().trimmed();
    if (out.address.isEmpty() && (address.isNothing() || address.isText()) && catalogueUrl.isText())
        out.address = catalogueUrl.text().trimmed();
    return out;
}

std::optional<QUrl> playableAddress(const QString &address)
{
    // Tolerant parsing encodes what may not stand (spaces, non-ASCII, a lone "%") and leaves
    // valid escapes alone, so "%26" stays an escaped "&" and never becomes a separator.
    const QUrl url(address.trimmed(), QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return url;
}

std::optional<qint64> commandTarget(int mode, bool next, qint64 last, qint64 count)
{
    const bool atEnd = last >= count - 1;
    // Previous in one order is next in the other.
    const bool forward = (mode == Reverse) ? !next : next;
    if (mode == Loop) {
        // Past the end the index wraps to the first track; before the first it falls outside
        // the catalogue, which opens the first track again.
        if (next) return last == kNoTrack ? 0 : last + 1;
        return last == 0 ? kNoTrack : last - 1;
    }
    if (forward) return atEnd ? std::nullopt : std::optional<qint64>(last + 1);
    return last == 0 ? std::nullopt : std::optional<qint64>(last - 1);
}

std::optional<qint64> prefetchTarget(int mode, qint64 last, qint64 count)
{
    std::optional<qint64> target;
    if (mode == Reverse)
        target = last == 0 ? std::nullopt : std::optional<qint64>(last - 1);
    else if (last >= count - 1)
        target = mode == Loop ? std::optional<qint64>(0) : std::nullopt;
    else
        target = last + 1;
    if (!target || *target < 0 || *target >= count || *target == last) return std::nullopt;
    return target;
}

} // namespace playback
