/*
 * Connects the text reader to its settings bar, lists, tap-zone tutorial and night-mode check
 * through one set of hooks. The settings bar and brightness are passed on to ToolBarCreator, while
 * lists are built here, given their dismiss handle and returned for the caller to place.
 * registerChromeScreens stands apart and has to run before a screen or method is looked up by
 * name.
 */
#include "readerui/toolbar/TextReaderChrome.h"
#include "readerui/ChromeServices.h"

#include "platform/foundation/user_defaults.h"
#include "platform/kit/navigation/registry.h"
#include "reader/controllers/ReaderServices.h"
#include "reader/controllers/TextReadVC3.h"
#include "readerui/lists/LCFontList.h"
#include "readerui/lists/TextReadPagingTypeList.h"
#include "readerui/lists/TextReadPaibanList.h"
#include "readerui/lists/TextReadSettingVC.h"
#include "readerui/lists/TextReadThemeList.h"
#include "readerui/toolbar/BookTutorialView.h"
#include "readerui/toolbar/ToolBarCreator.h"
#include "readerui/tools/TextReadFilterVC.h"
#include "readerui/tools/TextReadSearchVC.h"

#include <QPointer>

namespace readerui {

TextReaderChrome &TextReaderChrome::sharedInstance()
{
    static TextReaderChrome chrome;
    return chrome;
}

kit::View *TextReaderChrome::createTextReaderSettingBar(TextReadVC2 *reader)
{
    return ToolBarCreator::sharedInstance().createTextReaderSettingBar(reader);
}

double TextReaderChrome::brightness() const
{
    return ToolBarCreator::sharedInstance().brightness();
}

kit::TableView *TextReaderChrome::createList(List kind, TextReadVC2 *reader, const QRectF &frame)
{
    ReaderListBase *list = nullptr;
    switch (kind) {
    case List::PagingType: {
        auto *paging = new TextReadPagingTypeList(frame);
        paging->setReader(reader);
        list = paging;
        break;
    }
    case List::Paiban:
        list = new TextReadPaibanList(frame);
        break;
    case List::Theme: {
        auto *themes = new TextReadThemeList(frame);
        // Weak, because the list may outlive the reader. The cast gives null for a reader that is
        // not a TextReadVC3, and theme events are then dropped.
        QPointer<TextReadVC3> target(qobject_cast<TextReadVC3 *>(reader));
        themes->themeEvent = [target](qint64 tag) {
            if (target) target->onToolBarThemeEventByTag(tag);
        };
        list = themes;
        break;
    }
    case List::Font:
        list = new TextReadFontList(frame);
        break;
    }
    // A kind added to the switch must set list before this point: the handle is centred on the
    // panel's bounds, so the list needs its frame too.
    ToolBarCreator::sharedInstance().addLineBackBtnToView(list);
    return list;
}

void TextReaderChrome::reloadList(List kind, kit::TableView *list)
{
    // The theme list is called through its own type, so that its reloadData also places the
    // selection ring. A null list is ignored.
    if (auto *themes = dynamic_cast<TextReadThemeList *>(list); themes && kind == List::Theme)
        themes->reloadData();
    else if (list)
        list->reloadData();
}

kit::View *TextReaderChrome::createTutorialView(std::vector<int> *types,
                                                const std::vector<QRectF> *rects)
{
    const bool popGestureHint =
        chromeSettings().integerForKey(QStringLiteral("r_popGestureType")) > 0;
    // The overlay keeps both pointers and a reference to the defaults, so all three must outlive
    // it.
    return new BookTutorialView(types, rects, *ReaderServices::current().defaults, popGestureHint);
}

void TextReaderChrome::checkAutoDark(kit::ViewController *controller)
{
    TextReadSettingVC::checkAutoDark(controller);
}

void registerChromeScreens()
{
    kit::Registry &registry = kit::Registry::shared();
    // The strings are lookup keys: changing one means changing whatever opens the screen by that
    // name.
    registry.registerController<TextReadSettingVC>(QStringLiteral("TextReadSettingVC"));
    registry.registerController<TextReadSearchVC>(QStringLiteral("TextReadSearchVC"));
    registry.registerController<TextReadFilterVC>(QStringLiteral("TextReadFilterVC"));
    // The typesetting list's last row, "保存当前排版", is an action item naming this.
    registry.registerMethod(QStringLiteral("readerui::TextReadPaibanList"),
                            QStringLiteral("savePaiban"));
}

} // namespace readerui
