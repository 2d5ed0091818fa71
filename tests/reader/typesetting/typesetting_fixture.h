#pragma once
// The reader's models over the app's real services in the test's own home, with the
// pinned test font as the reading font and the reports caught.

#include "support/app_services.h"

#include "platform/foundation/paths.h"
#include "reader/typesetting/LCFontManager.h"
#include "reader/typesetting/PaibanManager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QStringList>

namespace readertest {

inline const QString kTestFont = QStringLiteral("WenQuanYi Micro Hei");

inline QString fixtureText(const QString &name)
{
    QFile f(QStringLiteral(QUORVEL_FIXTURES_DIR "/reader/") + name);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

// A file in the app's inbox, as the open-file handler leaves it.
inline QString inboxCopy(const QString &name, const QByteArray &bytes)
{
    const QString dir = fnd::paths::file(fnd::paths::Caches, QStringLiteral("Inbox/test"));
    QDir().mkpath(dir);
    QFile f(dir + QLatin1Char('/') + name);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return f.fileName();
}

struct Reports
{
    QStringList huds, alerts;
    ReaderReports hooks()
    {
        ReaderReports r;
        r.hud = [this](const QString &t, const QString &d) { huds << t + QLatin1Char('|') + d; };
        r.alert = [this](const QString &t, const QString &c) {
            alerts << t + QLatin1Char('|') + c;
        };
        return r;
    }
};

// The cases of one run share its process and its home: each starts as a fresh install
// does, with an empty home (no user defaults, custom presets, themes or imported fonts) and
// no application fonts registered by a case before it.
struct FreshStart
{
    FreshStart()
    {
        QDir home(qEnvironmentVariable("QUORVEL_HOME"));
        for (const QFileInfo &entry :
             home.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (entry.isDir())
                QDir(entry.filePath()).removeRecursively();
            else
                QFile::remove(entry.filePath());
        }
        // The app's folders are made again as a first start makes them.
        fnd::paths::reset();
        for (int kind : {fnd::paths::Documents, fnd::paths::Library, fnd::paths::PrivateData,
                         fnd::paths::Caches})
            fnd::paths::root(kind);
        QFontDatabase::removeAllApplicationFonts();
    }
};

class TypesettingTest : private FreshStart, public ::testing::Test
{
protected:
    explicit TypesettingTest(const fnd::Dict &config = {}) : services(config) { make(); }

    void make()
    {
        paiban.reset();
        fonts =
            std::make_unique<LCFontManager>(*services.config, *services.defaults, reports.hooks());
        fonts->setCurFontInfo(fnd::Dict{{"name", kTestFont}});
        paiban =
            std::make_unique<PaibanManager>(*services.config, *services.device, *services.settings,
                                            *fonts, *services.defaults, reports.hooks());
    }

    testsupport::AppServices services;
    Reports reports;
    std::unique_ptr<LCFontManager> fonts;
    std::unique_ptr<PaibanManager> paiban;
};

} // namespace readertest
