// The desktop's keys for the whole app: Ctrl+Q quits (saving as any quit does), Ctrl+F opens
// the book search (in a text reader: the search of the book's text; on the search screen it
// puts the keys back in the field, its word selected), Ctrl+O the open panel for the
// files the app reads. Escape and F11 are the window's own (Escape closes what is on top or goes
// back a screen, F11 switches full screen); the reader takes its page keys before any of these.

#include "app/AppDelegate.h"
#include "ui/routing/LCControllerManager.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "discovery/search/BookSearchController.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/application/pickers.h"
#include "platform/kit/application/window.h"
#include "reader/controllers/ReadVCBase1.h"
#include "reader/controllers/TextReadVC3.h"

#include <QCoreApplication>

namespace {

// The screen on top, under any alert: what a key's screen is shown over.
kit::ViewController *shownScreen()
{
    kit::ViewController *top = LCInterfaceTool::sharedInstance().topViewControllerNoAlertVC();
    if (auto *nav = dynamic_cast<kit::NavigationController *>(top)) return nav->topViewController();
    return top;
}

} // namespace

void AppDelegate::bindDesktopKeys()
{
    kit::Window *window = m_window.get();
    window->addKeyCommand(QKeySequence(Qt::CTRL | Qt::Key_Q), [] { QCoreApplication::quit(); });
    window->addKeyCommand(QKeySequence(Qt::CTRL | Qt::Key_F), [] {
        kit::ViewController *screen = shownScreen();
        if (auto *textReader = dynamic_cast<TextReadVC3 *>(screen)) {
            textReader->onSearchContentNotify(fnd::Value());
            return;
        }
        // On the search screen the keys go back to its field.
        if (auto *search = dynamic_cast<BookSearchController *>(screen)) {
            search->takeTheSearchKey();
            return;
        }
        // Other readers have no search.
        if (!screen || dynamic_cast<ReadVCBase1 *>(screen)) return;
        LCControllerManager::sharedInstance().showParamsParent(
            QStringLiteral("BookSearchController"), {}, screen);
    });
    window->addKeyCommand(QKeySequence(Qt::CTRL | Qt::Key_O), [] {
        kit::presentOpenPanel(
            LCInterfaceTool::sharedInstance().topViewControllerNoAlertVC(),
            {QStringLiteral("小说、书源、字体、排版与主题 (*.txt *.qbs *.ttf *.otf *.qts *.qms)")});
    });
}
