/*
 * Runs action items through openQuorvelConfigOutSide and checks what they cause: screens pushed,
 * methods called, alerts, HUDs, notifications, and addresses handed to the desktop. The call's
 * result says whether the value is a runnable item, not whether it did anything, so the tests look
 * at the effects. Open type 4 serves as a probe in many of them, since it posts cf_params under
 * the name in cf_targeturl, where an observer collects it. Openers set on the shared application
 * are cleared again at the end of a test.
 */
#include "actions_fixture.h"

#include "ui/routing/LCControllerManager.h"
#include "platform/foundation/notification_center.h"
#include "platform/kit/application/application.h"
#include "platform/kit/application/pickers.h"
#include "platform/kit/controls/text_input.h"

#include <QUrl>

#include <QRegularExpression>

using fnd::Array;
using fnd::Dict;
using fnd::Value;

namespace {

// Collects log lines by category while alive.
class LogCapture
{
public:
    // Qt takes a plain function pointer as its handler, so the lambda cannot capture this object
    // and reaches it through s_self. The pointer is set before the handler goes in, so that the
    // first message already finds it.
    LogCapture()
    {
        s_self = this;
        m_previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &ctx, const QString &msg) {
                // Lines are kept here and not passed on to the previous handler, so they do not
                // appear in the test's output while the capture lives.
                if (s_self && ctx.category) s_self->lines[QString::fromLatin1(ctx.category)] << msg;
            });
    }
    // The old handler is back in place before the pointer is cleared, so later messages go where
    // they went before.
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_self = nullptr;
    }
    // Keyed by logging category, for instance "quorvel.routing", with the messages in the order
    // they came.
    QHash<QString, QStringList> lines;

private:
    // One slot for the whole process, so only one capture may be alive at a time.
    static inline LogCapture *s_self = nullptr;
    QtMessageHandler m_previous;
};

// Follows one item with a limit of 2 through two uses and a restart. The id gives the counter its
// key, QuorvelConfigUsedTimes_open1, and the count is kept in the database file, which start()
// opens again. The disclaimer is checked afterwards in the same restarted engine.
TEST_F(ActionsTest, AConfiguredItemRoutesCallsCountsAndKeepsItsLimitAcrossRestarts)
{
    const Dict item{{"cf_controller_class", "ActionScreen"},
                    {"cf_controller_param", Dict{{"searchTextOutSide", "剑来"}}},
                    {"cf_quorvelConfigId", "open1"},
                    {"cf_quorvelConfigUseTimes", 2}};
    // The two colons ask for two arguments, taken from cf_params in order. The method is looked up
    // as "mark", the part before the first colon.
    const Dict call{{"cf_selectorname", "mark:with:"}, {"cf_params", Array{"x", 3}}};
    start(Dict{{"rmd_open", item}, {"disclaimerInfo", "仅供学习"}});

    ASSERT_TRUE(engine->openQuorvelConfigOutSide(Value(item), nullptr));
    driver.waitForAnimations();
    ASSERT_NE(pushed(), nullptr);
    EXPECT_EQ(pushed()->searchTextOutSide, QStringLiteral("剑来"));
    EXPECT_TRUE(engine->openQuorvelConfigOutSide(call, pushed()));
    EXPECT_EQ(pushed()->calls, QStringList{"mark:x,3"});
    // Still 1 after two runs, because the method call has no id and so counts towards nothing.
    EXPECT_EQ(db->stringForKey("QuorvelConfigUsedTimes_open1"), QStringLiteral("1"));

    // The second use goes through the configuration key (open type 8).
    nav->popToRootViewController(false);
    // Open type 8 runs the item stored in the configuration under cf_targeturl. The use is counted
    // on that item's own id.
    engine->openQuorvelConfigOutSide(Dict{{"cf_opentype", 8}, {"cf_targeturl", "rmd_open"}}, root);
    driver.waitForAnimations();
    EXPECT_NE(pushed(), nullptr);
    EXPECT_EQ(db->stringForKey("QuorvelConfigUsedTimes_open1"), QStringLiteral("2"));

    start(Dict{{"rmd_open", item}, {"disclaimerInfo", "仅供学习"}});
    nav->popToRootViewController(false);
    // The count of 2 read back from the database has reached the limit of 2.
    EXPECT_FALSE(engine->canQuorvelConfig(item));
    EXPECT_TRUE(engine->openQuorvelConfigOutSide(item, nullptr)) << "still a runnable item";
    driver.waitForAnimations();
    EXPECT_EQ(pushed(), nullptr);

    // The disclaimer that may be agreed to shows once.
    engine->openQuorvelConfigOutSide(Dict{{"cf_opentype", 121}}, nullptr);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->title(), QStringLiteral("免责声明"));
    EXPECT_EQ(alert()->message(), QStringLiteral("仅供学习"));
    ASSERT_TRUE(driver.answerAlert(QStringLiteral("知晓并同意")));
    // The agreement given above is remembered, so open type 121 stays silent this time.
    engine->openQuorvelConfigOutSide(Dict{{"cf_opentype", 121}}, nullptr);
    EXPECT_EQ(alert(), nullptr);
    engine->openQuorvelConfigOutSide(Dict{{"cf_opentype", 120}}, nullptr);
    ASSERT_NE(alert(), nullptr) << "the plain disclaimer always shows";
    // Refusing brings it straight back.
    ASSERT_TRUE(driver.answerAlert(QStringLiteral("不同意")));
    ASSERT_NE(alert(), nullptr);
    EXPECT_FALSE(defaults.boolValue("disclaimerInfo"));
}

// Remote items may name any class or method, and only registered ones are reached. The first two
// cases fail on their class and the other four on their method, which gives the 2 and 4 log lines
// checked at the end.
TEST_F(ActionsTest, UnregisteredScreensAndMethodsAreRefusedAndLogged)
{
    LogCapture log;
    // The wipe method exists and is invokable but is not registered, and deleteLater is a slot of
    // every QObject. The mark method is registered, but here its parameters are a bare string and
    // not a list.
    const Value cases[] = {
        Dict{{"cf_controller_class", "QObject"}},
        Dict{{"cf_controller_class", "kit::NavigationController"}, {"cf_controller_showtype", 10}},
        Dict{{"cf_selectorname", "wipe"}},
        Dict{{"cf_selectorname", "deleteLater"}},
        Dict{{"cf_selectorname", "mark::"}, {"cf_params", "x"}},
        Dict{{"cf_selectorname", "wipe:"}, {"cf_selectorloop", 1}},
    };
    // Becomes null if the screen is deleted, so it can be tested where the raw pointer could not.
    QPointer<kit::ViewController> target = root;
    for (const Value &item : cases) {
        EXPECT_TRUE(engine->openQuorvelConfigOutSide(item, root));
        driver.waitForAnimations();
        EXPECT_EQ(pushed(), nullptr);
        EXPECT_EQ(root->presentedViewController(), nullptr);
    }
    // A deleteLater takes effect only when events are processed, so the queue is emptied before
    // the pointer is checked.
    testsupport::drainEvents();
    ASSERT_FALSE(target.isNull());
    EXPECT_TRUE(root->calls.isEmpty());
    EXPECT_EQ(log.lines.value("quorvel.routing").size(), 2);
    EXPECT_EQ(log.lines.value("quorvel.actions").size(), 4);
    EXPECT_TRUE(hudTexts().contains(QStringLiteral("当前版本不支持/请升级到最新版本")));
}

// The number of colons in the name decides how many arguments are passed, whatever the length of
// the list. With cf_selectorloop the search goes on through the navigation stack when the target
// lacks the method.
TEST_F(ActionsTest, MethodCallsTakeArgumentsByColonsAndCanSearchTheStack)
{
    auto *screen = static_cast<ActionScreen *>(
        LCControllerManager::sharedInstance().showParamsParent("ActionScreen", {}, root));
    driver.waitForAnimations();
    // Two colons but one value: the missing argument arrives as nil.
    engine->openQuorvelConfigOutSide(
        Dict{{"cf_selectorname", "mark::"}, {"cf_params", Array{"only"}}}, screen);
    // No colon means no arguments, so the value in the list is dropped.
    engine->openQuorvelConfigOutSide(
        Dict{{"cf_selectorname", "savePaiban"}, {"cf_params", Array{"ignored"}}}, screen);
    EXPECT_EQ(screen->calls, (QStringList{"mark:only,nil", "savePaiban"}));

    // A target that lacks the method: the loop finds it lower in the stack.
    auto *plain = new kit::ViewController;
    nav->pushViewController(plain, false);
    // The presence of cf_selectorloop is enough; its value here is empty.
    engine->openQuorvelConfigOutSide(
        Dict{{"cf_selectorname", "savePaiban"}, {"cf_selectorloop", ""}}, plain);
    // The last call was savePaiban even before this step, so it is the count of 3 checked further
    // down that proves the loop made a call of its own.
    EXPECT_EQ(screen->calls.last(), QStringLiteral("savePaiban"));
    EXPECT_TRUE(root->calls.isEmpty()) << "the nearest screen from the top answers";

    // A screen named with a method opens the screen and calls nothing.
    engine->openQuorvelConfigOutSide(
        Dict{{"cf_controller_class", "ActionScreen"}, {"cf_selectorname", "savePaiban"}}, screen);
    driver.waitForAnimations();
    EXPECT_EQ(screen->calls.size(), 3);
    // The root, the first screen, the plain one and the screen just opened.
    EXPECT_EQ(nav->viewControllers().size(), 4u);
}

// An item with cf_parentalgate first asks for a sum. A wrong answer brings up a new question, a
// right one lets the item go on, and cancelling drops it.
TEST_F(ActionsTest, TheParentalGateRepeatsUntilAnsweredRight)
{
    QList<Value> posted;
    QObject context;
    fnd::NotificationCenter::defaultCenter().addObserver(
        "gateNote", &context, [&](const fnd::Notification &n) { posted << n.object; });
    // The gate is asked for by the key's presence: its value here is 0.
    const Dict item{{"cf_opentype", 4},
                    {"cf_targeturl", "gateNote"},
                    {"cf_params", "ok"},
                    {"cf_parentalgate", 0}};
    ASSERT_TRUE(engine->openQuorvelConfigOutSide(item, nullptr));
    // The alert is gone once answered: everything read from it is read before.
    auto answer = [&](int delta) {
        kit::AlertController *gate = alert();
        EXPECT_NE(gate, nullptr);
        if (!gate) return;
        // The title reads like "23+45=?", with both numbers from 10 to 99.
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^(\\d+)\\+(\\d+)=\\?$")).match(gate->title());
        EXPECT_TRUE(m.hasMatch()) << gate->title().toStdString();
        EXPECT_EQ(gate->message(), QStringLiteral("为确保您是家长，请输入答案"));
        const qint64 a = m.captured(1).toLongLong(), b = m.captured(2).toLongLong();
        EXPECT_TRUE(a >= 10 && a <= 99 && b >= 10 && b <= 99);
        // The delta spoils the answer on purpose: for 23+45, a delta of 0 types 68 and a delta of
        // 1 types 69.
        gate->textFields().front()->setText(QString::number(a + b + delta));
        driver.answerAlert(QStringLiteral("确定"));
    };
    answer(1);
    EXPECT_TRUE(posted.isEmpty());
    // Finds an alert to answer only because the wrong sum before it brought the gate back.
    answer(0);
    EXPECT_EQ(posted, QList<Value>{Value("ok")});
    EXPECT_EQ(alert(), nullptr);

    // Cancel ends it; an item that is not eligible still asks first, then does nothing.
    engine->openQuorvelConfigOutSide(item, nullptr);
    driver.answerAlert(QStringLiteral("取消"));
    // A deep copy, so that the added rule does not reach the first item.
    Dict refused = item.deepCopy();
    // Bit 2048 lets the item run on a pad only, and the fixture has started as a phone.
    refused.set("cfControl_bitControl", 2048);
    engine->openQuorvelConfigOutSide(refused, nullptr);
    answer(0);
    // Still the one notification from the first round: neither the cancelled item nor the refused
    // one has posted.
    EXPECT_EQ(posted.size(), 1);
}

// An item with cf_items shows its sub-items as the buttons of an alert and runs the chosen one.
// With cf_openallitems it runs them all in order and asks nothing.
TEST_F(ActionsTest, ChoiceListsOfferSubItemsAndAllItemsRunTogether)
{
    QList<Value> posted;
    QObject context;
    fnd::NotificationCenter::defaultCenter().addObserver(
        "choice", &context, [&](const fnd::Notification &n) { posted << n.object; });
    const Dict a{
        {"cf_title", "甲"}, {"cf_opentype", "4"}, {"cf_targeturl", "choice"}, {"cf_params", "a"}};
    // Has no title, so its button gets the default "Cancel", and style 1 makes it the alert's
    // cancel button.
    const Dict b{{"cf_opentype", "4"},
                 {"cf_targeturl", "choice"},
                 {"cf_params", "b"},
                 {"UIAlertActionStyle", 1}};
    const Dict list{{"cf_title", "选择"},
                    {"cf_items", Array{a, b}},
                    {"cf_quorvelConfigId", "list"},
                    {"cf_quorvelConfigUseTimes", 1}};
    engine->openQuorvelConfigOutSide(list, nullptr);
    ASSERT_NE(alert(), nullptr);
    ASSERT_EQ(alert()->actions().size(), 2u);
    EXPECT_EQ(alert()->actions()[0]->title(), QStringLiteral("甲"));
    EXPECT_EQ(alert()->actions()[1]->title(), QStringLiteral("Cancel"));
    EXPECT_EQ(alert()->actions()[1]->style(), kit::AlertAction::Cancel);
    driver.answerAlert(QStringLiteral("Cancel"));
    // A cancel button made from a sub-item still runs that sub-item.
    EXPECT_EQ(posted, QList<Value>{Value("b")});
    // Counted when shown, whatever was chosen.
    engine->openQuorvelConfigOutSide(list, nullptr);
    // The limit of 1 was used up by the first showing.
    EXPECT_EQ(alert(), nullptr);

    Dict all{{"cf_items", Array{a, b}}, {"cf_openallitems", true}};
    engine->openQuorvelConfigOutSide(all, nullptr);
    // The first b is from the button pressed earlier; a and b follow from this run, in list order.
    EXPECT_EQ(posted, (QList<Value>{"b", "a", "b"}));
    EXPECT_EQ(alert(), nullptr);
    // An empty list falls to the single path, which does nothing.
    EXPECT_TRUE(engine->openQuorvelConfigOutSide(Dict{{"cf_items", Array()}}, nullptr));
    EXPECT_EQ(alert(), nullptr);
}

// A list whose items give no way out gets "取消"; a tap beside the list, or Escape, leaves it
// without running an item.
TEST_F(ActionsTest, AChoiceListWithoutACancelItemCanBeLeft)
{
    QList<Value> posted;
    QObject context;
    fnd::NotificationCenter::defaultCenter().addObserver(
        "choice", &context, [&](const fnd::Notification &n) { posted << n.object; });
    const Dict a{
        {"cf_title", "甲"}, {"cf_opentype", "4"}, {"cf_targeturl", "choice"}, {"cf_params", "a"}};
    const Dict b{
        {"cf_title", "乙"}, {"cf_opentype", "4"}, {"cf_targeturl", "choice"}, {"cf_params", "b"}};
    const Dict list{{"cf_title", "新建"}, {"cf_items", Array{a, b}}};
    for (const char *way : {"取消", "beside", "Escape"}) {
        engine->openQuorvelConfigOutSide(list, nullptr);
        driver.waitForAnimations();
        ASSERT_NE(alert(), nullptr) << way;
        QStringList titles;
        for (const kit::AlertAction *action : alert()->actions())
            titles << action->title();
        // The third button is added by the engine, because neither sub-item has the cancel style.
        EXPECT_EQ(titles, (QStringList{"甲", "乙", "取消"}));
        EXPECT_EQ(alert()->actions().back()->style(), kit::AlertAction::Cancel);
        // The comparison goes through string_view because == on two char pointers would compare
        // addresses and not text.
        if (way == std::string_view("取消"))
            driver.answerAlert(QStringLiteral("取消"));
        else if (way == std::string_view("beside"))
            driver.tapAt(QPointF(10, window->bounds().height() - 10));
        else
            EXPECT_TRUE(window->goBack());
        driver.waitForAnimations();
        EXPECT_EQ(alert(), nullptr) << way;
    }
    // Checked after all three ways out, so none of them has run a sub-item.
    EXPECT_TRUE(posted.isEmpty());
}

// The delay runs on the driver's clock, which the test moves by hand, so nothing really waits two
// seconds.
TEST_F(ActionsTest, ADelayedItemWaitsOnTheClockBehindItsIndicator)
{
    // An empty cf_delaytimeTip still shows the indicator, with the default text "Loading...".
    const Dict item{
        {"cf_controller_class", "ActionScreen"}, {"cf_delaytime", 2}, {"cf_delaytimeTip", ""}};
    engine->openQuorvelConfigOutSide(item, nullptr);
    EXPECT_EQ(hudTexts(), QStringList{"Loading.../"});
    // Stops 0.1 seconds short of the delay; the next step brings the total to 2.1, just past it.
    kit::Driver::advanceClock(1.9);
    EXPECT_EQ(pushed(), nullptr);
    kit::Driver::advanceClock(0.2);
    driver.waitForAnimations();
    EXPECT_NE(pushed(), nullptr);
}

// Goes through open types one after another and checks the effect of each: 0 opens an address
// outside, 6 copies text, 2 opens a web page, 202 goes back, 101 shows a HUD and 301 shares.
TEST_F(ActionsTest, OpenTypesReachTheirServices)
{
    QList<QUrl> opened;
    // Records each address and reports success for https alone, so the app scheme counts as one
    // that nothing can open.
    kit::Application::shared().setURLOpener([&](const QUrl &u) {
        opened << u;
        return u.scheme() == QLatin1String("https");
    });
    engine->openQuorvelConfigOutSide(Dict{{"cf_opentype", 0},
                                          {"cf_targetscheme", "weixin://x"},
                                          {"cf_targeturl", "https://a.example/"}},
                                     nullptr);
    // The scheme is tried first, and its failure leads on to the web address.
    EXPECT_EQ(opened, (QList<QUrl>{QUrl("weixin://x"), QUrl("https://a.example/")}));
    // The application object is shared by the whole process, and this opener refers to a local
    // list.
    kit::Application::shared().setURLOpener({});

    engine->openQuorvelConfigOutSide(Dict{{"cf_opentype", 6}, {"cf_params", "复制的字"}}, nullptr);
    EXPECT_EQ(kit::Pasteboard::general().string(), QStringLiteral("复制的字"));

    engine->openQuorvelConfigOutSide(
        Dict{{"cf_opentype", 2}, {"cf_targeturl", "https://b.example/"}}, nullptr);
    driver.waitForAnimations();
    ASSERT_NE(pushed(), nullptr);
    EXPECT_EQ(pushed()->url, QStringLiteral("https://b.example/"));
    engine->openQuorvelConfigOutSide(Dict{{"cf_opentype", 202}}, nullptr);
    driver.waitForAnimations();
    // The web screen was the only one above the root, so going back leaves none.
    EXPECT_EQ(pushed(), nullptr);

    engine->openQuorvelConfigOutSide(
        Dict{{"cf_opentype", 101}, {"cf_title", "提示"}, {"cf_titlesub", "内容"}}, nullptr);
    EXPECT_TRUE(hudTexts().contains(QStringLiteral("提示/内容")));

    // Sharing with only a link offers the sheet.
    engine->openQuorvelConfigOutSide(
        Dict{{"cf_opentype", 301}, {"cf_targeturl", "https://c.example/"}}, nullptr);
    // The sheet is the top screen, since it is presented over the window's stack.
    EXPECT_NE(dynamic_cast<kit::ActivityViewController *>(top()), nullptr);
}

// An address for the browser says why when it cannot be opened: offline (a web address
// only), with no address configured, or with nothing on the desktop to open it.
TEST_F(ActionsTest, AnAddressForTheBrowserThatCannotOpenSaysWhy)
{
    QList<QUrl> opened;
    // Every address is recorded, even for the host that is then refused, so a failed opening can
    // be told from one that was not tried.
    kit::Application::shared().setURLOpener([&](const QUrl &u) {
        opened << u;
        return u.host() != QLatin1String("nobrowser.example");
    });
    // A row gives the network state and the item, then whether the opener is asked and which HUD
    // is expected. The mail address goes out even offline, since it is not a web address. In the
    // last failing row the percent-encoded word is shown decoded, as 十六进制, so that the user can
    // read it.
    const struct
    {
        const char *name;
        bool online;
        Dict item;
        // Whether the address was handed to the opener, not whether it opened: the "no browser"
        // rows have true here and a message as well.
        bool opens;
        // Title and details joined by a slash, as hudTexts() gives them; empty when no HUD may
        // show.
        QString hud;
    } cases[] = {
        {"offline", false,
         Dict{{"cf_title", "版本更新"}, {"cf_opentype", 0}, {"cf_targeturl", "https://a.example/"}},
         false, QStringLiteral("无网络连接/无法打开“版本更新”，请连接网络后再试")},
        {"offline without a title", false,
         Dict{{"cf_opentype", 0}, {"cf_targeturl", "http://a.example/help"}}, false,
         QStringLiteral("无网络连接/无法打开该页面，请连接网络后再试")},
        {"offline mail", false, Dict{{"cf_opentype", 0}, {"cf_targeturl", "mailto:a@b.example"}},
         true, QString()},
        {"no address", true, Dict{{"cf_title", "版本更新"}, {"cf_opentype", 0}}, false,
         QStringLiteral("无法打开“版本更新”/没有可以打开的地址")},
        {"no browser", true,
         Dict{{"cf_title", "帮助"},
              {"cf_opentype", 0},
              {"cf_targeturl", "https://nobrowser.example/"}},
         true,
         QStringLiteral("无法打开“帮助”/没有能打开这个地址的程序：https://nobrowser.example/")},
        {"no browser, a word in the address", true,
         Dict{{"cf_title", "帮助"},
              {"cf_opentype", 0},
              {"cf_targeturl",
               "https://nobrowser.example/s?word=%E5%8D%81%E5%85%AD%E8%BF%9B%E5%88%B6"}},
         true,
         QStringLiteral(
             "无法打开“帮助”/没有能打开这个地址的程序：https://nobrowser.example/s?word=十六进制")},
        {"opened", true, Dict{{"cf_opentype", 0}, {"cf_targeturl", "https://a.example/"}}, true,
         QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        reachability.setStatus(c.online ? net::Reachability::Status::ViaWiFi
                                        : net::Reachability::Status::NotReachable);
        opened.clear();
        // A HUD left from the row before would turn up in this row's texts.
        driver.hideHuds();
        engine->openQuorvelConfigOutSide(c.item, nullptr);
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0);
        EXPECT_EQ(hudTexts(), c.hud.isEmpty() ? QStringList() : QStringList{c.hud});
    }
    kit::Application::shared().setURLOpener({});
}

// The configuration holds values with conditions but leaves the judging to the engine, through the
// hooks that installConfigHooks sets. A second hook lets it run the item rmd_configUpdated once a
// new configuration has arrived.
TEST_F(ActionsTest, TheConfigurationJudgesConditionsAndRunsItsUpdateItemThroughTheEngine)
{
    start(Dict{{"padOnly", Dict{{"cf_localConfigValue", "pad"}, {"cfControl_bitControl", 2048}}}});
    // The stored value is meant for a pad, so a phone gets the default passed in.
    EXPECT_EQ(config->getConfig("padOnly", Dict{{"cf_localConfigValue", "default"}}),
              Value("default"));
    start(Dict{{"padOnly", Dict{{"cf_localConfigValue", "pad"}, {"cfControl_bitControl", 2048}}}},
          true);
    // Has to come after start(), which makes a new configuration object without these hooks.
    engine->installConfigHooks();
    EXPECT_EQ(config->getConfig("padOnly", Dict{{"cf_localConfigValue", "default"}}), Value("pad"));

    QList<Value> posted;
    QObject context;
    fnd::NotificationCenter::defaultCenter().addObserver(
        "afterUpdate", &context, [&](const fnd::Notification &n) { posted << n.object; });
    serve(200, packed(Dict{
                   {"rmd_configUpdated",
                    Dict{{"cf_opentype", 4}, {"cf_targeturl", "afterUpdate"}, {"cf_params", 1}}}}));
    config->updateConfig(url(), true);
    // The download finishes in the event loop, so the result has to be waited for.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !posted.isEmpty(); }));
    EXPECT_EQ(posted, QList<Value>{Value(1)});
}

// Open type 998 starts at a class method and calls each nested cf_items step on the object the
// step before it returned. Each link has to be registered for the chain to go on.
TEST_F(ActionsTest, ACallChainWalksFromAClassThroughRegisteredMethodsOnly)
{
    ChainStep service;
    kit::Registry &registry = kit::Registry::shared();
    // The class method hands out the local object, so the calls made along the chain can be read
    // from it afterwards.
    registry.registerClassMethod("ChainService", "sharedInstance", [&](const Array &) {
        return Value(fnd::ObjectPtr(std::make_shared<kit::ObjectHandle>(&service)));
    });
    registry.registerMethod("ChainStep", "next");
    registry.registerMethod("ChainStep", "finish");
    // The parameters belong to the step below: "a" and "b", listed beside sharedInstance, go to
    // next, and "end", listed beside next, goes to finish. The last step therefore lists none.
    const Dict last{{"cf_targeturl", "finish:"}};
    const Dict step{
        {"cf_targeturl", "next:with:"}, {"cf_items", last}, {"cf_params", Array{"end"}}};
    const Dict first{
        {"cf_targeturl", "sharedInstance"}, {"cf_items", step}, {"cf_params", Array{"a", "b"}}};
    engine->openQuorvelConfigOutSide(
        Dict{{"cf_opentype", 998}, {"cf_targeturl", "ChainService"}, {"cf_items", first}}, nullptr);
    EXPECT_EQ(service.calls, (QStringList{"next:a,b", "finish:end"}));

    // Unknown classes and unregistered methods end the chain.
    service.calls.clear();
    // A deep copy, because the first chain is used once more, unchanged, under the unknown class.
    Dict hidden = first.deepCopy();
    // The chain gets as far as the service, whose hidden method exists and is invokable but was
    // not registered.
    hidden.set("cf_items", Dict{{"cf_targeturl", "hidden"}});
    for (const Dict &item :
         {Dict{{"cf_opentype", 998}, {"cf_targeturl", "QObject"}, {"cf_items", first}},
          Dict{{"cf_opentype", 998}, {"cf_targeturl", "ChainService"}, {"cf_items", hidden}}})
        engine->openQuorvelConfigOutSide(item, nullptr);
    // Empty for both items: one stops at its class, the other at its second step.
    EXPECT_TRUE(service.calls.isEmpty());
}

} // namespace
