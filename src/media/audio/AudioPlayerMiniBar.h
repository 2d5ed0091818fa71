#pragma once
// The small floating player over every screen while an audio book is active but its reader
// is not on screen: a round, slowly turning cover inside a progress ring (a tap goes back to
// the reader), play/pause, and a close button that ends the audio reader. The user drags it
// anywhere within a margin of the window. One shared bar, hidden at first, on the root
// screen's view above every pushed screen; it shows only while the app has an active audio
// reader. Main thread only.

#include "platform/kit/views/view.h"

#include <QPointer>

namespace kit {
class Button;
class GestureRecognizer;
} // namespace kit
class AudioReadPlayerCon;
class AudioReadVC;
class LCRoundProgressView;

class AudioPlayerMiniBar : public kit::View
{
public:
    static constexpr double kWidth = 128;
    static constexpr double kHeight = 48;
    static const QString kAnimationKey;

    // Made on first use, hidden.
    static AudioPlayerMiniBar &sharedInstance();
    // Shows (only with an active audio reader that has played) or hides the bar, fading over
    // 0.3 s.
    static void show(bool show);
    // The app's active audio reader, or nullptr.
    static AudioReadVC *activeReader();

    // Follows a player controller (the active reader's): the ring's progress once a second
    // while it plays, the turning cover and the play button with its state.
    void watch(AudioReadPlayerCon *con);
    // cover: the book's, fetched in the cookie partition of source, the source that gave it.
    void showCover(const QString &cover, const QString &source);
    QString lastCover() const { return m_lastCover; }
    void runAni(bool run);
    void setProgress(double progress);

    LCRoundProgressView *progressView() const { return m_progressView; }
    kit::Button *coverBtn() const { return m_coverBtn; }
    kit::Button *playBtn() const { return m_playBtn; }
    kit::Button *closeBtn() const { return m_closeBtn; }
    QPointF minPos() const { return m_minPos; }
    QPointF maxPos() const { return m_maxPos; }
    int coverLoads() const { return m_coverLoads; }

    void onPlayBtnEvent();
    void onCloseBtnEvent();
    void onCoverBtnEvent();
    // Moves the bar by the drag, kept within the allowed area.
    void moveBy(const QPointF &translation);

private:
    AudioPlayerMiniBar();
    void createView();
    // Places the bar on the root screen's view and works out the allowed area.
    void attach();

    LCRoundProgressView *m_progressView = nullptr;
    kit::Button *m_coverBtn = nullptr;
    kit::Button *m_playBtn = nullptr;
    kit::Button *m_closeBtn = nullptr;
    QPointer<AudioReadPlayerCon> m_con;
    QPointF m_minPos, m_maxPos;
    QString m_lastCover;
    QString m_playImage;
    int m_coverLoads = 0;
    bool m_placed = false;
};
