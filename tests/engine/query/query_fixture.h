#pragma once
// The app's real services, a book-source store and a shelf in the test's own folders, with
// a manual clock, for the chapter query manager and its parts.

#include "support/app_services.h"

#include "engine/source/BookSourceManagerBase.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/clock.h"
#include "storage/shelf/BookShelfManager.h"

#include <gtest/gtest.h>

#include <memory>

class QueryTest : public ::testing::Test
{
protected:
    // A source of the given type with the configs given (each made usable).
    static fnd::Dict source(const QString &name, const QString &type = QStringLiteral("text"),
                            const fnd::Dict &configs = {})
    {
        fnd::Dict model{{"sourceName", name},
                        {"sourceUrl", "https://" + name + ".example.com"},
                        {"sourceType", type},
                        {"enable", true},
                        {"weight", 5}};
        for (const auto &[action, config] : configs) {
            fnd::Dict usable = config.dict().deepCopy();
            usable.set(QStringLiteral("validConfig"), 1);
            usable.set(QStringLiteral("actionID"), action);
            model.set(action, usable);
        }
        return model;
    }

    void addSources(const fnd::Array &models)
    {
        fnd::Dict byName;
        for (const fnd::Value &model : models)
            byName.set(model["sourceName"].toString(), model);
        store->addModels(byName, true, false, false, false, false);
    }

    // A multi-source book known to the given sources, the first in use.
    fnd::Dict book(const QString &name, const QString &author, const QStringList &sources)
    {
        fnd::Dict record{{"bookName", name}, {"author", author}};
        for (const QString &s : sources)
            books.addSuccessSource(s, fnd::Dict{{"bookId", s + "-1"}, {"detailUrl", "/book/" + s}}, record);
        return record;
    }

    fnd::ManualClock clock{1750000000};
    fnd::ScopedClock scopedClock{&clock};
    testsupport::AppServices services;
    std::unique_ptr<BookShelfManager> shelf = std::make_unique<BookShelfManager>(
        services.root() + QStringLiteral("/qvfolder/bookShelf.plist"),
        BookShelfManager::Services{*services.app, *services.settings, *services.device, *services.defaults,
                                   *services.records, *services.books});
    std::unique_ptr<BookSourceModelManager> store = std::make_unique<BookSourceModelManager>(
        services.root() + QStringLiteral("/sourceModelList.qbs"),
        BookSourceModelManager::Services{*services.config, *services.device, *services.app, *services.defaults,
                                         *shelf});
    BookSourceManagerBase books{*store, *services.app};
};
