#pragma once
// What a synthesizer that speaks to memory hands back, and the cut every such synthesizer
// makes to the text it is given.

#include <QByteArray>
#include <QString>

namespace av {

// A spoken text: 16-bit mono samples at sampleRate; or what went wrong.
struct Wave
{
    int sampleRate = 0;
    QByteArray samples;
    QString error;
};

// The text up to its first 10,000 characters, cut at a space where there is one and never
// inside a surrogate pair. A synthesizer holds a whole utterance and its samples in memory
// (about 2.7 KB a character), and a book's paragraph without a stop is untrusted input;
// 10,000 characters are some fourteen minutes of speech.
QString speakableText(const QString &text);

} // namespace av
