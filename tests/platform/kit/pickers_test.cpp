#include "kit_fixture.h"

#include "platform/kit/pickers.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class PickersTest : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        root = new kit::ViewController;
        show(root);
        ASSERT_TRUE(outside.isValid());
        source = outside.filePath(QStringLiteral("书.txt"));
        writeFile(source, "第一章");
    }
    QTemporaryDir outside;
    QString source;
    kit::ViewController *root = nullptr;
};

TEST_F(PickersTest, PickedFilesAreCopiedAndTheOriginalsStay)
{
    QStringList picked;
    bool called = false;
    auto *picker = new kit::DocumentPickerController({QStringLiteral("Text (*.txt)")});
    picker->didPick = [&](const QStringList &copies) {
        picked = copies;
        called = true;
    };
    root->presentViewController(picker, true);
    picker->choose({source, outside.filePath(QStringLiteral("missing.txt"))});
    driver.waitForAnimations();
    ASSERT_TRUE(called);
    ASSERT_EQ(picked.size(), 1);
    EXPECT_NE(picked.first(), source);
    EXPECT_TRUE(picked.first().endsWith(QStringLiteral("/书.txt")));
    EXPECT_EQ(readFile(picked.first()), QByteArray("第一章"));
    EXPECT_EQ(readFile(source), QByteArray("第一章")) << "the user's file is left alone";
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(PickersTest, ShareSheetCopiesAndSavesWithoutOverwriting)
{
    QString done;
    bool ok = false;
    auto share = [&](const QString &activity, const QString &folder) {
        auto *sheet = new kit::ActivityViewController(
            fnd::Array{QStringLiteral("分享文字"), QUrl::fromLocalFile(source).toString()});
        sheet->targetFolder = folder;
        sheet->completion = [&](const QString &type, bool completed) {
            done = type;
            ok = completed;
        };
        root->presentViewController(sheet, true);
        sheet->perform(activity);
        driver.waitForAnimations();
    };
    share(QString::fromLatin1(kit::ActivityViewController::kCopy), QString());
    EXPECT_TRUE(ok);
    EXPECT_EQ(kit::Pasteboard::general().string(),
              QStringLiteral("分享文字\n") + QUrl::fromLocalFile(source).toString());

    QTemporaryDir target;
    share(QString::fromLatin1(kit::ActivityViewController::kSaveToFolder), target.path());
    EXPECT_TRUE(ok);
    EXPECT_EQ(readFile(target.filePath(QStringLiteral("书.txt"))), QByteArray("第一章"));
    writeFile(target.filePath(QStringLiteral("书.txt")), "mine");
    share(QString::fromLatin1(kit::ActivityViewController::kSaveToFolder), target.path());
    EXPECT_FALSE(ok) << "an existing file is never replaced";
    EXPECT_EQ(readFile(target.filePath(QStringLiteral("书.txt"))), QByteArray("mine"));
    EXPECT_TRUE(QFile::exists(source));
}

} // namespace
