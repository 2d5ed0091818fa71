/*
 * Bounds the length of an utterance's text, counted in UTF-16 units.
 */
#include "platform/av/spoken_wave.h"

namespace av {

QString speakableText(const QString &text)
{
    constexpr qsizetype kMaxTextLength = 10000;
    if (text.size() <= kMaxTextLength) return text;
    qsizetype cut = kMaxTextLength;
    if (text.at(cut - 1).isHighSurrogate()) --cut;
    const qsizetype space = text.lastIndexOf(QLatin1Char(' '), cut - 1);
    // A space at index 0 would leave nothing, so the plain cut stands.
    return text.left(space > 0 ? space : cut);
}

} // namespace av
