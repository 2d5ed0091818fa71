#pragma once
// One sentence of a text read aloud, and the cutting of a text into them.
//
// A sentence's identity in one pass is its time id: the time the text was cut (or the voice
// changed) plus a thousandth of a second per earlier sentence, so an end report or a web reply
// that arrives after a stop, a restart or for another sentence is known by its id.

#include "platform/foundation/value.h"
#include "platform/text/attributed_string.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class LCSpeakItem final : public fnd::Object
{
public:
    LCSpeakItem() = default;
    // A sentence of its own (a single text spoken once).
    explicit LCSpeakItem(const QString &string) : m_own(string), m_spoken{0, string.size()} {}

    QString typeName() const override { return QStringLiteral("LCSpeakItem"); }

    // What is spoken: the sentence without white space, then without punctuation at its ends.
    QString string() const
    {
        return m_source ? QString(m_source->constData() + m_spoken.location, m_spoken.length)
                        : m_own;
    }
    qsizetype stringLength() const { return m_spoken.length; }

    double timeID = 0;
    // Where the sentence stands in the text: trimmed of white space, punctuation kept.
    text::Range range;
    // The fetched audio (web voices); empty until fetched and again once played. Main thread
    // only.
    QByteArray data;

private:
    friend std::shared_ptr<struct LCSpeakText> cutSpeakItems(const QString &, double);
    // The cut text the sentence is part of (owned by its LCSpeakText), else m_own.
    const QString *m_source = nullptr;
    QString m_own;
    text::Range m_spoken;
};

using LCSpeakItemPtr = std::shared_ptr<LCSpeakItem>;

// A text cut into sentences. The sentences live in one block with the text and refer to it
// rather than holding copies: a book of a hundred thousand sentences is cut without an
// allocation for each. A pointer to one sentence keeps the whole block alive.
struct LCSpeakText
{
    QString text;
    std::vector<LCSpeakItem> items;
};
using LCSpeakTextPtr = std::shared_ptr<LCSpeakText>;

// Cuts text into sentences at the Unicode sentence boundaries; sentences that are only white
// space and punctuation give none. The first sentence's id is startTime.
LCSpeakTextPtr cutSpeakItems(const QString &text, double startTime);
// Sentence i of a cut text, sharing the text's ownership.
inline LCSpeakItemPtr speakItemAt(const LCSpeakTextPtr &text, size_t i)
{
    return LCSpeakItemPtr(text, &text->items[i]);
}
