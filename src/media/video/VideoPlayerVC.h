#pragma once
// The video player screen: the pictures of the player controller's item, fitted on black,
// under the app's own controls: play/pause, the time, a seek bar, the rate and full screen.
// The controls follow the controller's stateChanged (and a quarter-second tick for the time).
// A tap on the picture shows or hides the controls.
//
// The seek bar follows the time while nobody holds it; dragging shows the time under the
// thumb, and letting go seeks there (the bar stays where it was let go until the seek ends).
//
// Main thread only.

#include "platform/kit/navigation/view_controller.h"

#include <QTimer>
#include <QVideoFrame>

#include <functional>

namespace kit {
class Button;
class Label;
class Slider;
} // namespace kit
class VideoReadPlayerCon;

// Draws the latest picture of a video sink, fitted into its bounds on black.
class VideoSurface : public kit::View
{
public:
    explicit VideoSurface(kit::View *parent = nullptr);
    void setFrame(const QVideoFrame &frame);
    using kit::View::setFrame;
    bool hasPicture() const { return m_frame.isValid(); }
    // Pictures shown since the surface was made.
    qint64 pictureCount() const { return m_pictures; }
    // The rectangle the picture fills, in the surface's coordinates.
    QRectF pictureRect() const;

protected:
    void draw(QPainter &p, const QRectF &rect) override;

private:
    QVideoFrame m_frame;
    qint64 m_pictures = 0;
};

class VideoPlayerVC : public kit::ViewController
{
public:
    static constexpr double kBarHeight = 44;

    explicit VideoPlayerVC(VideoReadPlayerCon *controller);
    ~VideoPlayerVC() override;

    VideoSurface *surface();
    kit::View *controlsBar();
    kit::Button *playButton();
    kit::Slider *seekBar();
    kit::Label *timeLabel();
    kit::Button *rateButton();
    kit::Button *fullScreenButton();

    // The buttons' state, the time and the bar follow the player.
    void updateControls();
    bool controlsHidden() const;
    void setControlsHidden(bool hidden);
    bool isFullScreen() const { return m_fullScreen; }
    // Marks the screen full (the reader moves the view) and turns the button's glyph.
    void setFullScreen(bool full);
    bool isDragging() const { return m_dragging; }
    // Pauses a running item or plays a paused one.
    void togglePlay();

    // What the reader does for the rate and full-screen buttons.
    std::function<void()> onRateTapped;
    std::function<void(bool full)> onFullScreenTapped;

    // "mm:ss", or "h:mm:ss" from an hour on.
    static QString formatTime(double seconds);

protected:
    void viewDidLoad() override;

private:
    void onSeekBar(int event);

    VideoReadPlayerCon *m_controller;
    QTimer m_tick;
    bool m_dragging = false;
    bool m_fullScreen = false;
    quint64 m_seekSerial = 0;
    // Where the bar was let go, shown until the player's time gets there; -1: none.
    double m_heldTarget = -1;
};
