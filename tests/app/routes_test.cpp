// Every screen name the app's code and its bundled files route to is either registered, as
// the program registers its screens at start, or answered by the not-supported notice
// instead of nothing happening.

#include "app_under_test.h"
#include "app/readerui_wiring.h"
#include "app/web_module.h"
#include "ui/routing/LCControllerManager.h"
#include "discovery/store/RightViewController.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/plist.h"
#include "platform/kit/views/animation.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/navigation/registry.h"
#include "platform/kit/testing/test_driver.h"
#include "platform/kit/application/window.h"
#include "shelf/LeftViewController.h"
#include "ui/toolbox/InterfaceHooks.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QRegularExpression>

#include <iostream>
#include <map>
#include <memory>
#include <set>

namespace {

// Class names in the code: the first argument of a router or registry call, and the value of
// "cf_controller_class" in a dictionary written in code.
std::set<QString> namesInCode()
{
    static const QRegularExpression call(QStringLiteral(
        R"re(\b(?:show|showParamsParent|get|create)\(\s*(?:QStringLiteral\(\s*)?u?"([A-Za-z_]\w*)")re"));
    static const QRegularExpression entry(QStringLiteral(
        R"re("cf_controller_class"\s*,\s*(?:QStringLiteral\(|s\()?\s*u?"([A-Za-z_]\w*)")re"));
    std::set<QString> names;
    QDirIterator it(QStringLiteral(QUORVEL_SOURCE_DIR),
                    {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString text = QString::fromUtf8(fnd::files::readAll(it.next()));
        for (const QRegularExpression *re : {&call, &entry}) {
            for (const QRegularExpressionMatch &m : re->globalMatch(text))
                names.insert(m.captured(1));
        }
    }
    return names;
}

// Every "cf_controller_class" inside a value, at any depth.
void collect(const fnd::Value &value, std::set<QString> &names)
{
    if (value.isDict()) {
        for (const auto &[key, inner] : value.dict()) {
            if (key == QLatin1String("cf_controller_class") && !inner.toString().isEmpty())
                names.insert(inner.toString());
            collect(inner, names);
        }
    } else if (value.isArray()) {
        for (const fnd::Value &inner : value.array())
            collect(inner, names);
    }
}

// The bundled files (property lists and JSON under dir_res), and how many were read.
std::set<QString> namesInBundle(int &files)
{
    std::set<QString> names;
    files = 0;
    QDirIterator it(fnd::paths::file(fnd::paths::Bundle, QStringLiteral("dir_res")),
                    {QStringLiteral("*.plist"), QStringLiteral("*.json")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const fnd::Value value = path.endsWith(QLatin1String(".json"))
                                     ? fnd::json::parse(fnd::files::readAll(path))
                                     : fnd::plist::readFile(path);
        if (!value.isNothing()) ++files;
        collect(value, names);
    }
    return names;
}

} // namespace

TEST(Routes, EveryScreenNameIsRegisteredOrAnsweredByTheNotice)
{
    // The registrations of the program's start.
    AppDelegate &app = testapp::launched([] {
        wireReaderChrome();
        webmodule::install();
    });
    auto *nav = dynamic_cast<kit::NavigationController *>(app.window()->rootViewController());
    ASSERT_NE(nav, nullptr);
    kit::Driver driver(app.window());

    std::set<QString> names = namesInCode();
    // The names the code is known to route to: the scan still finds them.
    for (const char *known :
         {"BookDetailController", "BookSourceSwitchVC1", "ConfigSourceModelListCon",
          "ShupingSourceList", "TextReadSearchVC", "LocalTextImportVC", "WebViewController_WK",
          "BookWorldHomeCon", "LCTextViewController"})
        EXPECT_TRUE(names.count(QString::fromLatin1(known))) << known;
    int files = 0;
    const std::set<QString> bundled = namesInBundle(files);
    EXPECT_GE(files, 8) << "the bundled files were not read";
    names.insert(bundled.begin(), bundled.end());
    // The menus the app builds from code.
    std::set<QString> menus;
    collect(LeftViewController::defaultMenu(), menus);
    collect(RightViewController::defaultList(), menus);
    EXPECT_TRUE(menus.count(QStringLiteral("CloudSettingVC")));
    names.insert(menus.begin(), menus.end());

    QStringList notBuilt;
    for (const QString &name : names) {
        if (kit::Registry::shared().isRegistered(name)) continue;
        notBuilt.append(name);
        EXPECT_EQ(LCControllerManager::sharedInstance().showParamsParent(name, {}, nullptr),
                  nullptr)
            << qPrintable(name);
        driver.waitForAnimations();
        EXPECT_EQ(nav->viewControllers().size(), 1u) << qPrintable(name);
        EXPECT_EQ(driver.hudTexts(), QStringList{QStringLiteral("当前版本不支持/请升级到最新版本")})
            << qPrintable(name);
        driver.hideHuds();
    }
    // The left menu's "站点管理" opens the book-source list.
    EXPECT_FALSE(notBuilt.contains(QStringLiteral("ConfigSourceModelListCon")));
    std::cout << "screens named but not built: " << qPrintable(notBuilt.join(u", ")) << std::endl;
    EXPECT_FALSE(notBuilt.isEmpty());
}

// The bundled "…" menu of every kind of reader offers the site's page and its login, and each
// of its items names a method its reader answers by name (none meets the not-supported notice).
TEST(Routes, EveryReadersMoreMenuCallsWhatItsReaderAnswers)
{
    wireScreens();
    const fnd::Value config = fnd::plist::readFile(
        fnd::paths::file(fnd::paths::Bundle, QStringLiteral("dir_res/plist_localConfig.plist")));
    ASSERT_TRUE(config.isDict());
    const struct
    {
        const char *kind;
        const char *reader;
    } readers[] = {{"text", "TextReadVC3"},
                   {"comic", "ComicReadVC"},
                   {"audio", "AudioReadVC"},
                   {"video", "VideoReadVC"}};
    for (const auto &r : readers) {
        SCOPED_TRACE(r.kind);
        const fnd::Value items =
            config[QStringLiteral("readView_headerMoreBtns_%1").arg(QLatin1String(r.kind))];
        ASSERT_TRUE(items.isArray());
        std::unique_ptr<kit::ViewController> reader(
            kit::Registry::shared().create(QString::fromLatin1(r.reader)));
        ASSERT_NE(reader, nullptr);
        std::map<QString, QString> byTitle;
        for (const fnd::Value &item : items.array()) {
            const QString selector = item[QStringLiteral("cf_selectorname")].toString();
            byTitle[item[QStringLiteral("cf_title")].toString()] = selector;
            EXPECT_TRUE(kit::Registry::shared().isCallable(reader.get(), selector))
                << qPrintable(selector);
        }
        EXPECT_EQ(byTitle[QStringLiteral("原网页")], QStringLiteral("openOriginUrl"));
        EXPECT_EQ(byTitle[QStringLiteral("站点登录")], QStringLiteral("openLoginUrl"));
    }
}
