/*
 * Posts notifications and records which observers hear them and in what order. Observers are
 * chosen by name, by sender or by neither, and they stop hearing once their token is removed or
 * their context object is destroyed. Delivery is immediate for post, while postOnMain hands over
 * to the main thread and needs the event loop to run.
 */
#include "platform/foundation/notification_center.h"

#include "platform/foundation/dispatch.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

using namespace fnd;

TEST(NotificationCenter, DeliversByNameAndSender)
{
    NotificationCenter nc;
    QObject ctx;
    QStringList heard;
    Dict sender{{"id", 1}};
    nc.addObserver("A", &ctx,
                   [&](const Notification &n) { heard << "A:" + n.userInfo["k"].toString(); });
    nc.addObserver(
        "A", &ctx, [&](const Notification &) { heard << "fromSender"; }, sender);
    nc.addObserver({}, &ctx, [&](const Notification &n) { heard << "any:" + n.name; });
    nc.post("A", Value(), Dict{{"k", 5}});
    nc.post("A", sender.deepCopy()); // equal but not the same sender
    nc.post("A", sender);
    nc.post("B");
    // Handlers run in the order they were added. "A:" with nothing after it comes from the posts
    // without user info, where the lookup of "k" gives an empty text.
    EXPECT_EQ(heard,
              (QStringList{"A:5", "any:A", "A:", "any:A", "A:", "fromSender", "any:A", "any:B"}));
}

TEST(NotificationCenter, DestroyedContextsAndRemovedTokensHearNothing)
{
    NotificationCenter nc;
    int count = 0;
    auto *ctx = new QObject;
    nc.addObserver("A", ctx, [&](const Notification &) { ++count; });
    delete ctx;
    const auto token = nc.addObserver("A", nullptr, [&](const Notification &) { ++count; });
    nc.removeObserver(token);
    nc.post("A");
    EXPECT_EQ(count, 0);

    // An observer removed by an earlier handler of the same post is skipped.
    NotificationCenter::Token second = 0;
    // The handler reads the token when it runs, not when it is added, so it sees the value that
    // the next line assigns.
    nc.addObserver("B", nullptr, [&](const Notification &) { nc.removeObserver(second); });
    second = nc.addObserver("B", nullptr, [&](const Notification &) { ++count; });
    nc.post("B");
    EXPECT_EQ(count, 0);
}

TEST(NotificationCenter, PostOnMainArrivesOnTheMainThread)
{
    NotificationCenter nc;
    bool onMain = false, heard = false;
    nc.addObserver("M", nullptr, [&](const Notification &) {
        heard = true;
        onMain = dispatch::isMainThread();
    });
    dispatch::global([&] { nc.postOnMain("M"); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return heard; }));
    EXPECT_TRUE(onMain);
}
