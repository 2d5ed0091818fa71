#pragma once
// The audio reader's whole screen: the book cover blurred as background, the cover, book
// name, track title and author, a time slider with elapsed and remaining time, previous,
// play/pause and next, the play-list button and the sleep-timer button. User actions go to
// the player controller or the reader; it follows the controller's signals (every player
// state, the once-a-second tick, the sleep timer). While the user drags the slider the refresh
// leaves it alone; the seek follows 0.2 s after the finger lifts and the refresh resumes 0.2 s
// after that. Main thread only.

#include "platform/kit/controls/value_controls.h"
#include "platform/kit/navigation/view_controller.h"

#include <QPointer>

namespace kit {
class ActivityIndicator;
class Button;
class ImageView;
class Label;
} // namespace kit
class AudioReadPlayerCon;
class AudioReadVC;

// The time slider: its track spans the whole width, 3 points high, centred.
class AudioReadSlider : public kit::Slider
{
public:
    using kit::Slider::Slider;

protected:
    void draw(QPainter &p, const QRectF &rect) override;
};

class AudioReadPlayerVC : public kit::ViewController
{
    Q_OBJECT
public:
    enum ButtonTag {
        TimerTag = 0,
        PlayListTag = 1,
        PlayTag = 100,
        NextTag = 104,
        PreviousTag = 105
    };

    AudioReadVC *reader() const { return m_reader; }
    void setReader(AudioReadVC *reader) { m_reader = reader; }
    // Follows a player controller: its states, its tick and its sleep timer.
    void watch(AudioReadPlayerCon *con);

    kit::Button *playButton() const { return m_playButton; }
    kit::Button *timerButton() const { return m_timerButton; }
    kit::Button *moreButton() const { return m_moreButton; }
    kit::Slider *timeSlider() const { return m_timeSlider; }
    kit::Label *lbBeginTime() const { return m_lbBeginTime; }
    kit::Label *lbEndTime() const { return m_lbEndTime; }
    kit::Label *lbCpTitle() const { return m_lbCpTitle; }
    // "播放失败" between the times while the track shown has failed.
    kit::Label *lbFailed() const { return m_lbFailed; }
    kit::Label *lbBookName() const { return m_lbBookName; }
    bool timeSliderChanging() const { return m_timeSliderChanging; }
    kit::ActivityIndicator *bufferingView() const { return m_bufferingView; }
    kit::ImageView *coverView() const { return m_coverView; }
    kit::ImageView *backgroundView() const { return m_bgView; }

    void timerUpdate();
    void updateViewWithState(int state);
    void resetTimerBtnTitle(qint64 seconds);
    void onControlBtnEvent(kit::Control *button);
    void onTimerBtnEvent(kit::Control *button);
    void sliderValueChanged();
    void sliderTouchEnd();

    // The time left under the slider's right end: "-" and the whole seconds the elapsed time
    // leaves of the track's; "00:00" when none are left.
    static QString timeLeftText(double current, double duration);

    // The sleep sheet's choices, in seconds (-1: to the end of the current track).
    static QStringList sleepTitles(bool withTrackEnd);
    static qint64 sleepSeconds(int index);

    // The cover's address: nil without a cover or for the app's own sample books; an
    // "http" address as it stands; "localCover": the file in the book's folder.
    static QString coverAddress(const fnd::Dict &book, const QString &bookDir);

protected:
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

private:
    void createBgView();
    void createBottomBar();
    void createSliderBar();
    void createInfoBar();
    void loadCover();
    void chooseSleep(int index);
    // The slider and the times for a place of the track (seconds of its length).
    void showPlace(double current, double duration);

    QPointer<AudioReadVC> m_reader;
    kit::ImageView *m_bgView = nullptr;
    kit::View *m_dimView = nullptr;
    kit::ImageView *m_coverView = nullptr;
    kit::Button *m_playButton = nullptr;
    kit::Button *m_preButton = nullptr;
    kit::Button *m_nextButton = nullptr;
    kit::Button *m_timerButton = nullptr;
    kit::Button *m_listButton = nullptr;
    kit::Button *m_backButton = nullptr;
    kit::Button *m_moreButton = nullptr;
    kit::Slider *m_timeSlider = nullptr;
    kit::Label *m_lbBeginTime = nullptr;
    kit::Label *m_lbEndTime = nullptr;
    kit::Label *m_lbFailed = nullptr;
    kit::Label *m_lbCpTitle = nullptr;
    kit::Label *m_lbBookName = nullptr;
    kit::Label *m_lbAuthor = nullptr;
    kit::ActivityIndicator *m_bufferingView = nullptr;
    QString m_playImage;
    bool m_timeSliderChanging = false;
    // The current track's length as the refresh last saw it, kept once the track has gone
    // from the player at its end (0: not known yet).
    double m_trackSeconds = 0;
};
