#include "media/speech/LCSpeakItem.h"

#include <QTextBoundaryFinder>

namespace {

// Both tests look at one UTF-16 unit: a surrogate is neither, so a cut never falls inside
// a pair.
bool isBlank(QChar c)
{
    return c.isSpace();
}

bool isBlankOrPunct(QChar c)
{
    return c.isSpace() || c.isPunct();
}

} // namespace

LCSpeakTextPtr cutSpeakItems(const QString &text, double startTime)
{
    auto cut = std::make_shared<LCSpeakText>();
    cut->text = text;
    std::vector<LCSpeakItem> &items = cut->items;
    items.reserve(size_t(text.size() / 16 + 1));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, text);
    const QChar *chars = text.constData();
    double t = startTime;
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        // a: the sentence trimmed of white space; b: a trimmed of punctuation as well.
        qsizetype aFrom = start, aTo = end;
        while (aFrom < aTo && isBlank(chars[aFrom]))
            ++aFrom;
        while (aTo > aFrom && isBlank(chars[aTo - 1]))
            --aTo;
        qsizetype bFrom = aFrom, bTo = aTo;
        while (bFrom < bTo && isBlankOrPunct(chars[bFrom]))
            ++bFrom;
        while (bTo > bFrom && isBlankOrPunct(chars[bTo - 1]))
            --bTo;
        if (bFrom < bTo) {
            LCSpeakItem &item = items.emplace_back();
            item.m_source = &cut->text;
            item.m_spoken = {bFrom, bTo - bFrom};
            item.range = {aFrom, aTo - aFrom};
            item.timeID = t;
            t += 0.001;
        }
        start = end;
    }
    return cut;
}
