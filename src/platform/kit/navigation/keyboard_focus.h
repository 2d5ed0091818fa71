#pragma once
// Who has the keyboard as screens, alerts and the layers laid over a screen (an alert, an
// action sheet, a sheet, a pop-over, a drawer) come and go. The rules, each in one call:
// - a screen that has appeared with nothing of it focused gives the keys to its first field,
//   so typing goes in at once; a screen that goes clears the focus it holds, rather than let
//   the window hand it to a field of another screen;
// - an alert gives the keys to its first field, and one without fields takes them itself, so
//   a field of the screen below never hears its Return;
// - a layer that goes gives the keys back to what had them before it came (a reader's page its
//   arrows), when they were the layer's or nobody's as it goes, and that widget still shows.
//   Keys the person moved elsewhere while the layer showed stay there.
// The keys go back as the layer starts to go: the screen below already has them when it
// appears again, whichever of the two closing steps runs first. Main thread only.

#include <QPointer>
#include <QWidget>

namespace kit {

class View;

class KeyboardFocus
{
public:
    // The screen's root view has appeared (after its transition).
    static void screenAppeared(View *screen);
    // The screen is about to go.
    static void screenGoes(View *screen);
    // The view of an alert has appeared; answers whether it took the keys itself (it has no
    // field).
    static bool alertAppeared(View *alert);

    // The keys under one layer, kept by the layer.
    class UnderLayer
    {
    public:
        // The layer is about to come: notes what has the keys now.
        void comes();
        // The layer starts to go (its widget, container included).
        void goes(const QWidget *layer);

    private:
        QPointer<QWidget> m_before;
    };
};

} // namespace kit
