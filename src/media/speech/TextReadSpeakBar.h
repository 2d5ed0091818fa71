#pragma once
// The panel the text reader shows at the bottom while it reads aloud: the speaking-rate
// slider, the voice list, pause and continue, the sleep timer, in chapter mode "朗读当前页" and
// "定位朗读页", and the button that leaves read-aloud. It starts below the screen; the reader
// moves it in and out. Its controls are found by tag (300-305). Main thread only.

#include "platform/kit/views/view.h"

#include <QPointer>

namespace kit {
class Control;
class Slider;
} // namespace kit
class ReadVCBase2;
class LCSpeakManager;

class TextReadSpeakBar final : public kit::View
{
public:
    // The bar for the reader (nullptr manager: the shared one).
    static TextReadSpeakBar *initWithReaderVC(ReadVCBase2 *reader,
                                              LCSpeakManager *manager = nullptr);

    void onSpeakBarEvent(kit::Control *button);
    void onSpeakRateEvent(kit::Slider *slider);

    // The sleep timer's choices, in seconds, as the action sheet lists them.
    static const std::vector<qint64> &offTimes();

private:
    TextReadSpeakBar(const QRectF &frame, ReadVCBase2 *reader, LCSpeakManager &manager);
    void build(bool chapterMode);

    QPointer<ReadVCBase2> m_reader;
    LCSpeakManager &m_manager;
};
