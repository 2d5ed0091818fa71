#pragma once
// What the text reader uses of the reader chrome beyond the bars: its settings panel, the
// four half-screen lists shown over it, the tap-zone tutorial and night mode following the
// desktop's style. The chrome implements it and the app installs it (ReaderServices);
// without one the reader shows none of them. Main thread only.

#include <QRectF>

#include <vector>

namespace kit {
class TableView;
class View;
class ViewController;
} // namespace kit
class TextReadVC2;

class TextChromeHooks
{
public:
    enum class List { PagingType, Paiban, Theme, Font };

    virtual ~TextChromeHooks() = default;

    // The settings panel of the reader, below the screen and not added to any view; its
    // controls report to the reader's onToolBarEvent().
    virtual kit::View *createTextReaderSettingBar(TextReadVC2 *reader) = 0;
    // The screen's brightness as the panel's slider (tag 15) shows it, 0 to 1.
    virtual double brightness() const = 0;
    // A new list of the kind for the reader, with the frame, not added to any view;
    // nullptr when the chrome has no such list.
    virtual kit::TableView *createList(List kind, TextReadVC2 *reader, const QRectF &frame) = 0;
    // Reloads a list as the list itself does it.
    virtual void reloadList(List kind, kit::TableView *list) = 0;
    // The tap-zone tutorial over the reader's own zone types and frames (both outlive it);
    // its edits change the types in place.
    virtual kit::View *createTutorialView(std::vector<int> *types,
                                          const std::vector<QRectF> *rects) = 0;
    // When "tr_autoDarkModel" is on, night mode follows the controller's style.
    virtual void checkAutoDark(kit::ViewController *controller) = 0;
};
