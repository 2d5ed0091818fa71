/*
 * Opens links through the engine and looks at the screen they push. A locallink address names a
 * built-in action before "://" and carries its argument after it; openLocalLink reports whether it
 * took the link, while openLink also opens ordinary web addresses. Pushes are animated, so the
 * tests wait for the animations before they read pushed(), and they pop to the root between links
 * so that each result belongs to the latest one.
 */
#include "actions_fixture.h"

using fnd::Dict;
using fnd::Value;

namespace {

TEST_F(ActionsTest, TheSearchLinkCarriesTheWordRawOrPercentEncoded)
{
    // The same word in both spellings: %E5%89%91 is 剑 and %E6%9D%A5 is 来 in UTF-8.
    const QString links[] = {QStringLiteral("locallinkSearchBook://%E5%89%91%E6%9D%A5"),
                             QStringLiteral("locallinkSearchBook://剑来")};
    for (const QString &link : links) {
        nav->popToRootViewController(false);
        EXPECT_TRUE(engine->openLocalLink(link));
        driver.waitForAnimations();
        ASSERT_NE(pushed(), nullptr) << link.toStdString();
        EXPECT_EQ(pushed()->searchTextOutSide, QStringLiteral("剑来")) << link.toStdString();
    }
    // Case and non-ASCII letters survive, as in a review's book link.
    nav->popToRootViewController(false);
    // The word stands where a URL has its host, which URL parsing would put in lower case. The
    // capitals, the space and the slash must all come through.
    engine->openLink(QStringLiteral("locallinkSearchBook://") +
                     LCCommonTool::getUrlEncode(QStringLiteral("ABC 三体/Ⅱ")));
    driver.waitForAnimations();
    ASSERT_NE(pushed(), nullptr);
    EXPECT_EQ(pushed()->searchTextOutSide, QStringLiteral("ABC 三体/Ⅱ"));
    nav->popToRootViewController(false);
    engine->openLocalLink(QStringLiteral("locallinkSearchBook://"));
    driver.waitForAnimations();
    ASSERT_NE(pushed(), nullptr);
    // Null and not merely empty: without a word the screen opens with its search text unset.
    EXPECT_TRUE(pushed()->searchTextOutSide.isNull());
}

TEST_F(ActionsTest, BuiltInLinks)
{
    engine->openLocalLink(QStringLiteral("locallinkbaidu://剑来"));
    driver.waitForAnimations();
    ASSERT_NE(pushed(), nullptr);
    EXPECT_EQ(pushed()->url, engine->getBaiduUrl(QStringLiteral("剑来")));
    EXPECT_TRUE(pushed()->url.endsWith(QStringLiteral("/s?word=%E5%89%91%E6%9D%A5")));
    EXPECT_EQ(pushed()->title(), QStringLiteral("剑来"));

    // For a name the engine does not know, the rest decides: a web address opens as it is, and any
    // other text becomes a search for that word.
    const struct
    {
        QString link;
        QString url;
    } unknown[] = {{"locallinkunknown://https://a.example/p?q=1", "https://a.example/p?q=1"},
                   {"locallinkunknown://Word", engine->getBaiduUrl("Word")}};
    for (const auto &c : unknown) {
        nav->popToRootViewController(false);
        EXPECT_TRUE(engine->openLocalLink(c.link));
        driver.waitForAnimations();
        ASSERT_NE(pushed(), nullptr);
        EXPECT_EQ(pushed()->url, c.url);
    }

    nav->popToRootViewController(false);
    // The text after the link becomes the message of the feedback screen.
    engine->openLocalLink(QStringLiteral("locallinkcontactus://书源失效"));
    driver.waitForAnimations();
    ASSERT_NE(pushed(), nullptr);
    EXPECT_EQ(pushed()->message, QStringLiteral("书源失效"));

    nav->popToRootViewController(false);
    // This link carries a whole action item, as Base64 over its JSON text.
    const QByteArray item =
        R"({"cf_controller_class":"ActionScreen","cf_controller_param":{"url":"from-link"}})";
    engine->openLocalLink(QStringLiteral("locallinkquorvelconfig://") +
                          QString::fromLatin1(item.toBase64()));
    driver.waitForAnimations();
    ASSERT_NE(pushed(), nullptr);
    EXPECT_EQ(pushed()->url, QStringLiteral("from-link"));

    nav->popToRootViewController(false);
    // Both links count as taken, though the first has no readable item and neither opens a screen.
    for (const char *nothing :
         {"locallinkquorvelconfig://not base64!", "locallinkcommunitycommoncomment://x"})
        EXPECT_TRUE(engine->openLocalLink(QString::fromLatin1(nothing)));
    driver.waitForAnimations();
    EXPECT_EQ(pushed(), nullptr);
}

TEST_F(ActionsTest, UnservedAndOrdinaryLinks)
{
    // An unknown name with no usable fallback is still taken, and the user is told to update.
    EXPECT_TRUE(engine->openLocalLink(QStringLiteral("locallinkfuture://x")));
    EXPECT_TRUE(hudTexts().contains(QStringLiteral("当前版本不支持/请前往AppStore更新版本")));
    // A link is left to the caller unless it has both the locallink prefix and "://";
    // "locallinkbaidu:x" lacks the slashes.
    for (const char *no : {"https://a.example/", "locallink", "locallinkbaidu:x", ""})
        EXPECT_FALSE(engine->openLocalLink(QString::fromLatin1(no))) << no;
    engine->openLink(QStringLiteral("https://a.example/"));
    driver.waitForAnimations();
    ASSERT_NE(pushed(), nullptr);
    EXPECT_EQ(pushed()->url, QStringLiteral("https://a.example/"));
}

TEST_F(ActionsTest, ConfiguredItemsOverrideLinksAndTheSearchAddress)
{
    // The key is the complete link, argument included, and the item stored under it runs in place
    // of the built-in action.
    start(Dict{{"locallinkcontactus://x", Dict{{"cf_opentype", 4}, {"cf_targeturl", "instead"}}},
               {"url_locallinkbaidu", "https://search.example/fixed"}});
    bool ran = false;
    QObject context;
    fnd::NotificationCenter::defaultCenter().addObserver(
        "instead", &context, [&](const fnd::Notification &) { ran = true; });
    EXPECT_TRUE(engine->openLocalLink(QStringLiteral("locallinkcontactus://x")));
    driver.waitForAnimations();
    EXPECT_TRUE(ran);
    EXPECT_EQ(pushed(), nullptr);
    // The configured address has no place for a word, so it comes back unchanged whatever is
    // searched for.
    EXPECT_EQ(engine->getBaiduUrl(QStringLiteral("任何")),
              QStringLiteral("https://search.example/fixed"));
}

} // namespace
