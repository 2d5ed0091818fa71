#pragma once
// A progress HUD laid over a view: a rounded bezel with an indeterminate spinner, a
// determinate ring or bar, a custom view, or text only, a label and a details label. It
// covers its host: taking every touch when user interaction is on, letting them through
// otherwise. Delayed hiding runs on fnd::Clock::current().

#include "platform/kit/controls/controls.h"

#include <optional>
#include <utility>

namespace kit {

class Hud : public View
{
public:
    enum Mode {
        Indeterminate = 0,
        Determinate = 1,
        DeterminateHorizontalBar = 2,
        AnnularDeterminate = 3,
        CustomView = 4,
        Text = 5,
    };

    explicit Hud(View *host);
    ~Hud() override;
    // A new HUD added to the host and shown.
    static Hud *showAdded(View *host, bool animated);

    void show(bool animated);
    void hide(bool animated);
    // The delay counts from when the HUD is fully shown: a HUD still fading in (or whose
    // fade-in the busy main thread held up) is readable for the whole delay.
    void hide(bool animated, double afterDelay);
    bool isShowing() const { return m_showing; }

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    QString labelText() const { return m_label->text(); }
    void setLabelText(const QString &text);
    QString detailsText() const { return m_details->text(); }
    void setDetailsText(const QString &text);
    // Moves the bezel from the centre of the host.
    QPointF offset() const { return m_offset; }
    void setOffset(const QPointF &offset);
    double margin() const { return m_margin; }
    void setMargin(double margin);
    QSizeF minSize() const { return m_minSize; }
    void setMinSize(const QSizeF &size);
    View *customView() const { return m_custom; }
    void setCustomView(View *view); // takes ownership
    float progress() const { return m_progress; }
    void setProgress(float progress);
    bool removeFromSuperViewOnHide = false;
    std::function<void()> completion;

    // The bezel, where the HUD's look is.
    View *bezel() const { return m_bezel; }

    static constexpr double kDefaultMargin = 20;

protected:
    void layoutSubviews() override;

private:
    class Ring;
    void done();
    void cancelDelay();
    View *m_bezel;
    Label *m_label;
    Label *m_details;
    ActivityIndicator *m_spinner;
    Ring *m_ring;
    QPointer<View> m_custom;
    Mode m_mode = Indeterminate;
    QPointF m_offset;
    double m_margin = kDefaultMargin;
    QSizeF m_minSize;
    float m_progress = 0;
    bool m_showing = false;
    // Fading in; a delayed hiding asked for meanwhile waits for the fade-in's end.
    bool m_appearing = false;
    std::optional<std::pair<bool, double>> m_hideWhenShown;
    quint64 m_delayTask = 0;
};

} // namespace kit
