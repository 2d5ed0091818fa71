#pragma once
// The multi-source search over the app's services, the shared query engine and a shelf,
// with a manual clock; every announced answer is recorded with the clock's time.

#include "engine/query/query_fixture.h"

#include "core/analytics/LCUmengManager.h"
#include "engine/search/BookSourceManager.h"
#include "platform/foundation/notification_center.h"

class SearchTest : public QueryTest
{
protected:
    struct Answer
    {
        QString sourceName;
        double time;
        fnd::Dict userInfo;
    };

    SearchTest()
    {
        fnd::NotificationCenter::defaultCenter().addObserver(
            BookSourceManager::kSearchBookSourceResponse, &context,
            [this](const fnd::Notification &n) {
                answers.push_back(
                    {n.userInfo.value("querySourceName").toString(), clock.now(), n.userInfo});
            });
    }
    ~SearchTest() override { LCUmengManager::sharedInstance().setSink({}); }

    bool waitForAnswers(size_t n)
    {
        return testsupport::waitUntil([&] { return answers.size() >= n; });
    }

    QStringList answeredSources() const
    {
        QStringList names;
        for (const Answer &a : answers)
            names.append(a.sourceName);
        return names;
    }

    QObject context;
    std::vector<Answer> answers;
    // What reaches the app's analytics sink through the search's own wiring.
    std::vector<std::pair<QString, fnd::Dict>> events;
    bool sinkInstalled = [this] {
        LCUmengManager::sharedInstance().setSink(
            [this](const QString &event, const fnd::Dict &attributes) {
                events.emplace_back(event, attributes);
            });
        return true;
    }();
    BookSourceManager search{{*store, *services.app, *services.config, *services.device, *shelf,
                              *engine, BookSourceManager::analyticsSink()}};
};
