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
    QString typeName() const override { return QStringLiteral("LCSpeakItem"); }

    double timeID = 0;
    // Where the sentence stands in the text: trimmed of white space, punctuation kept.
    text::Range range;
    // What is spoken: the sentence without white space, then without punctuation at its ends.
    QString string;
    // The fetched audio (web voices); empty until fetched and again once played. Main thread
    // only.
    QByteArray data;
};

using LCSpeakItemPtr = std::shared_ptr<LCSpeakItem>;

// Cuts text into sentences at the Unicode sentence boundaries; sentences that are only white
// space and punctuation give none. The first sentence's id is startTime.
std::vector<LCSpeakItemPtr> cutSpeakItems(const QString &text, double startTime);
