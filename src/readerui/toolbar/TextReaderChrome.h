#pragma once
// The text reader's chrome beyond the bars: the settings panel and brightness of the bar
// factory, the four half-screen lists (each with its dismiss handle), the tap-zone tutorial
// and night mode following the desktop's style. Installed for the readers at start
// (src/app). Main thread only.

#include "reader/controllers/TextChromeHooks.h"

namespace readerui {

class TextReaderChrome final : public TextChromeHooks
{
public:
    static TextReaderChrome &sharedInstance();

    kit::View *createTextReaderSettingBar(TextReadVC2 *reader) override;
    double brightness() const override;
    kit::TableView *createList(List kind, TextReadVC2 *reader, const QRectF &frame) override;
    void reloadList(List kind, kit::TableView *list) override;
    kit::View *createTutorialView(std::vector<int> *types,
                                  const std::vector<QRectF> *rects) override;
    void checkAutoDark(kit::ViewController *controller) override;
};

// Registers the chrome's screens that the reader opens by class name ("TextReadSettingVC"),
// and the methods of its lists that their action rows name ("savePaiban").
void registerChromeScreens();

} // namespace readerui
