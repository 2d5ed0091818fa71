#include "kit_fixture.h"

#include "platform/kit/controls/controls.h"
#include "platform/foundation/inbox.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/application/pickers.h"
#include "support/event_loop.h"
#include "support/fifo_watch.h"

#include <QFile>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeView>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>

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

// The panel hands on the chosen file itself (one, unless several may be chosen) once it has
// gone: the receiver decides what to copy.
TEST_F(PickersTest, PickedFilesAreHandedOnAsChosen)
{
    QStringList picked;
    bool called = false;
    auto *picker = new kit::DocumentPickerController({QStringLiteral("Text (*.txt)")});
    picker->didPick = [&](const QStringList &paths) {
        picked = paths;
        called = true;
    };
    root->presentViewController(picker, true);
    driver.waitForAnimations();
    // The file panel is Qt's own, in the app's language whatever the desktop's. A panel
    // opened after another one in the same run names its accept key with its shortcut,
    // "打开(&O)": the shortcut is not the word.
    auto *dialog = picker->view()->findChild<QFileDialog *>();
    ASSERT_NE(dialog, nullptr);
    QStringList buttons;
    for (const QPushButton *b : dialog->findChildren<QPushButton *>())
        buttons << b->text().remove(QRegularExpression(QStringLiteral("\\(&\\w\\)$")));
    EXPECT_TRUE(buttons.contains(QStringLiteral("打开"))) << buttons.join(u',').toStdString();
    EXPECT_TRUE(buttons.contains(QStringLiteral("取消"))) << buttons.join(u',').toStdString();
    picker->choose({source, outside.filePath(QStringLiteral("missing.txt"))});
    ASSERT_TRUE(testsupport::waitUntil([&] { return called; }));
    driver.waitForAnimations();
    EXPECT_EQ(picked, QStringList{source});
    EXPECT_EQ(readFile(source), QByteArray("第一章")) << "the user's file is left alone";
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// The open panel's list is in Chinese too: the kind of a folder and of a file, the sizes as
// the app writes them (字节, KB, MB; the file model writes "KiB") and the dates, which the
// file model would write in the desktop's language. It opens with the keyboard in the file
// name, so that a name typed at once goes there.
TEST_F(PickersTest, TheOpenPanelsKindsAndDatesAreChineseAndTheNameTakesTheKeyboard)
{
    ASSERT_TRUE(QDir(outside.path()).mkdir(QStringLiteral("卷一")));
    const QDateTime changed(QDate(2025, 3, 5), QTime(9, 7));
    const QString kilobytes = outside.filePath(QStringLiteral("短篇.txt"));
    const QString megabytes = outside.filePath(QStringLiteral("长篇.txt"));
    writeFile(kilobytes, QByteArray(2560, 'a'));
    {
        QFile large(megabytes);
        ASSERT_TRUE(large.open(QIODevice::WriteOnly));
        ASSERT_TRUE(large.resize(5 * 1024 * 1024 + 300 * 1024));
    }
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(changed, QFileDevice::FileModificationTime));
    }
    auto *picker = new kit::DocumentPickerController({QStringLiteral("Text (*.txt)")});
    root->presentViewController(picker, true);
    driver.waitForAnimations();
    auto *dialog = picker->view()->findChild<QFileDialog *>();
    ASSERT_NE(dialog, nullptr);
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), name) << "the file name does not take the keyboard";

    dialog->setDirectory(outside.path());
    auto *files = dialog->findChild<QFileSystemModel *>();
    ASSERT_NE(files, nullptr);
    auto *shown = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
    ASSERT_NE(shown, nullptr);
    const auto cell = [&](const QString &path, int column) {
        return shown->model()
            ->index(dialog->proxyModel()->mapFromSource(files->index(path)).row(), column,
                    dialog->proxyModel()->mapFromSource(files->index(outside.path())))
            .data()
            .toString();
    };
    const QString folder = outside.filePath(QStringLiteral("卷一"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !cell(source, 3).isEmpty(); }));
    const struct
    {
        QString path;
        int column;
        QString expected;
    } cells[] = {
        {folder, 2, QStringLiteral("文件夹")},
        {source, 2, QStringLiteral("txt 文件")},
        {source, 3, QStringLiteral("2025年3月5日 09:07")},
        {source, 1, QStringLiteral("9 字节")},
        {kilobytes, 1, QStringLiteral("2.5 KB")},
        {megabytes, 1, QStringLiteral("5.3 MB")},
    };
    for (const auto &c : cells)
        EXPECT_EQ(cell(c.path, c.column), c.expected) << c.path.toStdString() << " " << c.column;
    // The date is not cut short.
    EXPECT_GT(shown->header()->sectionSize(3),
              shown->fontMetrics().horizontalAdvance(cell(source, 3)));
    QStringList headers;
    for (int column = 0; column < 4; ++column)
        headers << shown->model()->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(headers, QStringList({QStringLiteral("名称"), QStringLiteral("体积"),
                                    QStringLiteral("类型"), QStringLiteral("修改日期")}));
    picker->cancel();
    driver.waitForAnimations();
}

// The image picker hands on its own copy of the chosen picture, in the inbox; a picture larger
// than the app loads, or anything that is no file, is refused before anything of it is
// copied, and what is no picture once copied is refused too: the inbox holds nothing, and the
// picker says why and stays open.
TEST_F(PickersTest, TheImagePickerCopiesOnlyAPictureItMayLoad)
{
    struct Delegate final : kit::ImagePickerDelegate
    {
        QString copy;
        int cancelled = 0;
        void imagePickerDidFinish(kit::ImagePickerController *, const QImage &,
                                  const fnd::Dict &info) override
        {
            copy = info.value(QStringLiteral("path")).toString();
        }
        void imagePickerDidCancel(kit::ImagePickerController *) override { ++cancelled; }
    };
    const QString inbox = fnd::inbox::folder();
    const auto inboxFiles = [&] {
        QStringList files;
        QDirIterator it(inbox, QDir::Files | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    };
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString picture = outside.filePath(QStringLiteral("红.png"));
    ASSERT_TRUE(red.save(picture));
    const QString large = outside.filePath(QStringLiteral("大.png"));
    {
        // A picture's header before a gigabyte of nothing (sparse).
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(readFile(picture));
        ASSERT_TRUE(file.resize(kit::ImagePickerController::kMaxPictureBytes + 1));
    }
    const QString fifo = outside.filePath(QStringLiteral("管道.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    const QString notAPicture = outside.filePath(QStringLiteral("假.png"));
    writeFile(notAPicture, "不是图片");

    Delegate delegate;
    auto *picker = new kit::ImagePickerController;
    picker->delegate = &delegate;
    root->presentViewController(picker, true);
    driver.waitForAnimations();
    auto *dialog = picker->view()->findChild<QFileDialog *>();
    ASSERT_NE(dialog, nullptr);
    picker->choose(picture);
    ASSERT_FALSE(delegate.copy.isEmpty());
    EXPECT_TRUE(delegate.copy.startsWith(inbox + QLatin1Char('/')));
    EXPECT_EQ(readFile(delegate.copy), readFile(picture));
    QFile::remove(delegate.copy);
    ASSERT_TRUE(QDir(inbox).removeRecursively());
    // Each refusal says why, as a file handed to the app does, and the panel stays for
    // another choice.
    const struct
    {
        QString path;
        QString why;
    } refusals[] = {
        {large, QStringLiteral("“大.png”文件大小67108865字节，图片最大67108864字节")},
        {fifo, QStringLiteral("“管道.png”不是文件")},
        {notAPicture, QStringLiteral("“假.png”不是可以打开的图片")},
    };
    for (const auto &refused : refusals) {
        SCOPED_TRACE(refused.path.toStdString());
        delegate = Delegate();
        testsupport::FifoWatch watch(fifo);
        dialog->hide(); // as the panel does once a file is chosen
        picker->choose(refused.path);
        driver.waitForAnimations();
        EXPECT_FALSE(watch.opened()) << "the fifo was opened";
        EXPECT_EQ(delegate.cancelled, 0);
        EXPECT_TRUE(delegate.copy.isEmpty());
        EXPECT_TRUE(inboxFiles().isEmpty()) << inboxFiles().join(u' ').toStdString();
        kit::AlertController *alert = driver.topAlert();
        ASSERT_NE(alert, nullptr) << "refused without a word";
        EXPECT_EQ(alert->title(), QStringLiteral("无法使用这张图片"));
        EXPECT_EQ(alert->message(), refused.why);
        if (refused.path == large) {
            const QString dir = QStringLiteral(QUORVEL_SCREENSHOT_DIR "/pickers");
            ASSERT_TRUE(QDir().mkpath(dir));
            EXPECT_TRUE(driver.saveScreenshot(dir + QStringLiteral("/picture_refused.png")));
        }
        // Escape closes it as its button does.
        driver.pressKey(Qt::Key_Escape);
        driver.waitForAnimations();
        EXPECT_EQ(driver.topAlert(), nullptr);
        EXPECT_TRUE(dialog->isVisible()) << "the panel did not stay";
        EXPECT_EQ(root->presentedViewController(), picker);
    }
    EXPECT_TRUE(QFile::exists(picture)) << "the user's file stays";
}

// The sheet speaks the app's language; "拷贝" copies a shared file's text (the caller deletes
// the file once the sheet closes), any other file as a file of its own, and refuses a file
// that has gone; "存储到文件夹" names the folder it saved into and never replaces a file there.
TEST_F(PickersTest, ShareSheetCopiesContentAndSavesWithoutOverwriting)
{
    QString done, savedTo;
    bool ok = false;
    auto share = [&](const QString &activity, const QString &folder, const QString &file) {
        auto *sheet = new kit::ActivityViewController(
            fnd::Array{QStringLiteral("分享文字"), QUrl::fromLocalFile(file).toString()});
        sheet->targetFolder = folder;
        sheet->completion = [&](const QString &type, bool completed, const QString &where) {
            done = type;
            ok = completed;
            savedTo = where;
        };
        root->presentViewController(sheet, true);
        driver.waitForAnimations();
        QStringList titles;
        for (const kit::View *v : sheet->view()->subviews())
            if (auto *b = dynamic_cast<const kit::Button *>(v)) titles << b->title();
        EXPECT_EQ(titles, (QStringList{"拷贝", "存储到文件夹", "取消"}));
        sheet->perform(activity);
        driver.waitForAnimations();
    };
    const QString copy = QString::fromLatin1(kit::ActivityViewController::kCopy);
    share(copy, QString(), source);
    EXPECT_TRUE(ok);
    EXPECT_EQ(kit::Pasteboard::general().string(), QStringLiteral("分享文字\n第一章"));
    QTemporaryDir other;
    const QString binary = other.filePath(QStringLiteral("封面.png"));
    writeFile(binary, QByteArray("\x89PNG\r\n\x1a\n\xff\xfe", 10));
    share(copy, QString(), binary);
    EXPECT_TRUE(ok) << "a file that is not text is copied as a file";
    EXPECT_EQ(kit::Pasteboard::general().string(), QStringLiteral("分享文字"));
    const QStringList files = kit::Pasteboard::general().files();
    ASSERT_EQ(files.size(), 1);
    EXPECT_NE(files.front(), binary);
    EXPECT_TRUE(files.front().endsWith(QStringLiteral("/封面.png")));
    EXPECT_EQ(readFile(files.front()), readFile(binary));
    share(copy, QString(), other.filePath(QStringLiteral("gone.png")));
    EXPECT_FALSE(ok) << "a file that has gone is not copied";
    EXPECT_EQ(kit::Pasteboard::general().files(), files);

    QTemporaryDir target;
    const QString save = QString::fromLatin1(kit::ActivityViewController::kSaveToFolder);
    share(save, target.path(), source);
    EXPECT_TRUE(ok);
    EXPECT_EQ(savedTo, target.path());
    EXPECT_EQ(readFile(target.filePath(QStringLiteral("书.txt"))), QByteArray("第一章"));
    writeFile(target.filePath(QStringLiteral("书.txt")), "mine");
    share(save, target.path(), source);
    EXPECT_FALSE(ok) << "an existing file is never replaced";
    EXPECT_EQ(readFile(target.filePath(QStringLiteral("书.txt"))), QByteArray("mine"));
    EXPECT_TRUE(QFile::exists(source));
}

} // namespace
