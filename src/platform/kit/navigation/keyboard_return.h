#pragma once
// The keyboard under a layer laid over a screen (an alert, an action sheet, a sheet, a
// pop-over, a drawer). The layer may take the keys while it shows (an alert takes Return, a
// field the typing), and a screen that goes clears the focus it holds; when the layer goes,
// the keys go back to what had them before it came, so the screen below answers its keys as
// before (a reader its arrows). Main thread only.

#include <QPointer>
#include <QWidget>

namespace kit {

class KeyboardReturn
{
public:
    // The layer is about to come: notes what has the keyboard now.
    void layerComes();
    // The layer is about to go, before it clears its own focus: notes whether the keys are
    // its, or nobody's.
    void layerGoes(const QWidget *layer);
    // The layer is gone: when it had the keys, what had them before it gets them back, if it
    // still shows.
    void layerGone();

private:
    QPointer<QWidget> m_before;
    bool m_layerHadKeys = false;
};

} // namespace kit
