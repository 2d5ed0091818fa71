/*
 * Trims a text at both ends by putting its code points to the set's test, and builds the one
 * shared white space set on first use.
 */
#include "platform/foundation/character_set.h"

#include <QChar>

namespace fnd {

const CharacterSet &CharacterSet::whitespaceAndNewlines()
{
    // Tab, the line controls 0x0A to 0x0D and NEL are control characters in Unicode, so the
    // separator categories miss them and they are tested by value. U+00A0 and U+3000 count through
    // Separator_Space.
    static const CharacterSet set([](char32_t c) {
        if (c == u'\t' || (c >= 0x0A && c <= 0x0D) || c == 0x85) return true;
        const auto cat = QChar::category(c);
        return cat == QChar::Separator_Space || cat == QChar::Separator_Line ||
               cat == QChar::Separator_Paragraph;
    });
    return set;
}

QString CharacterSet::trimmed(const QString &text) const
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end) {
        const char32_t c = text.at(begin).isHighSurrogate() && begin + 1 < end &&
                                   text.at(begin + 1).isLowSurrogate()
                               ? QChar::surrogateToUcs4(text.at(begin), text.at(begin + 1))
                               : text.at(begin).unicode();
        if (!contains(c)) break;
        begin += QChar::requiresSurrogates(c) ? 2 : 1;
    }
    // A text of nothing but set members has begin equal to end here and comes out empty.
    while (end > begin) {
        const char32_t c = text.at(end - 1).isLowSurrogate() && end - 2 >= begin &&
                                   text.at(end - 2).isHighSurrogate()
                               ? QChar::surrogateToUcs4(text.at(end - 2), text.at(end - 1))
                               : text.at(end - 1).unicode();
        if (!contains(c)) break;
        end -= QChar::requiresSurrogates(c) ? 2 : 1;
    }
    return text.mid(begin, end - begin);
}

} // namespace fnd
