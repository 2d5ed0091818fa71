#pragma once
// The shelf's services with a cloud drive: a folder of the test's own as the chosen synced
// folder, automatic and incremental backup set as a test asks, and helpers to read the
// documents the backups write.

#include "core/codec/LCViewLayerDraw.h"
#include "core/settings/LCSettingManager.h"
#include "platform/cloud/folder_store.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"
#include "shelf/backup/CloudItemAutoBackup.h"
#include "shelf_fixture.h"
#include "storage/database/BookDbManager.h"

#include <QTemporaryDir>

// The values of one key in a list of dictionaries.
inline QStringList names(const fnd::Value &list, const QString &key = QStringLiteral("bookName"))
{
    QStringList out;
    for (const fnd::Value &v : list.array())
        out << v[key].toString();
    return out;
}

class BackupTest : public ShelfTest
{
protected:
    void SetUp() override
    {
        ShelfTest::SetUp();
        useFolder(cloudDir.path());
        setSettings(true, false);
    }
    void TearDown() override
    {
        settle();
        cloud::Container::setCurrent(nullptr);
        ShelfTest::TearDown();
    }

    void useFolder(const QString &root)
    {
        drive = cloud::FolderStore::create(root);
        bool checked = false;
        drive->refresh([&] { checked = true; });
        ASSERT_TRUE(testsupport::waitUntil([&] { return checked; }));
        cloud::Container::setCurrent(drive);
    }
    void setSettings(bool autoCloud, bool incCloud)
    {
        services.settings->setObject(autoCloud, QStringLiteral("autoCloud"));
        services.settings->setObject(incCloud, QStringLiteral("incCloud"));
    }
    // Lets every file operation and completion in flight (and those they start) finish.
    static void settle()
    {
        for (int i = 0; i < 8; ++i) {
            fnd::dispatch::waitForGlobal();
            testsupport::drainEvents();
        }
    }
    QString cloudPath(const QString &name) const
    {
        return cloudDir.path() + QStringLiteral("/Documents/") + name;
    }
    QByteArray cloudBytes(const QString &name) const
    {
        return fnd::files::readAll(cloudPath(name));
    }
    fnd::Value cloudJson(const QString &name) const { return fnd::json::parse(cloudBytes(name)); }
    fnd::Value cloudSources() const
    {
        const auto plain = LCViewLayerDraw::decrypt(cloudBytes(QStringLiteral("qvBookSource.qbs")),
                                                    LCViewLayerDraw::defaultKey());
        return plain ? fnd::json::parse(*plain) : fnd::Value();
    }
    void writeCloud(const QString &name, const QByteArray &bytes) const
    {
        ASSERT_TRUE(fnd::files::writeAtomically(cloudPath(name), bytes));
    }
    // Runs a backup and waits for its save.
    int backup(CloudItemAutoBackup &b, const fnd::Value &list, bool addLocal, bool clear,
               bool *saved = nullptr)
    {
        std::optional<bool> done;
        const int result =
            b.backupByCloudItemList(list, addLocal, clear, [&](bool ok) { done = ok; });
        if (result == CloudItemAutoBackup::SaveStarted) {
            EXPECT_TRUE(testsupport::waitUntil([&] { return done.has_value(); }));
        }
        if (saved) *saved = done.value_or(false);
        return result;
    }
    fnd::Dict readBook(const QString &name, double readTime)
    {
        fnd::Dict b = book(name, QStringLiteral("某人"), 1);
        b.set(QStringLiteral("_lRecord"),
              fnd::Dict{{"cpIndex", 3}, {"progress", 0.5f}, {"time", readTime}});
        return b;
    }

    QTemporaryDir cloudDir;
    std::shared_ptr<cloud::FolderStore> drive;
};
