// Files and links that arrive from outside: command-line arguments, the file manager (through
// the desktop entry) and second starts. A file is copied into the inbox first and only the
// copy is consumed, so the user's own file is never touched.

#include "app/AppDelegate.h"
#include "ui/actions/LCQuorvelConfig.h"
#include "ui/routing/LCControllerManager.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/paths.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/alerts/hud.h"
#include "platform/kit/application/pickers.h"
#include "platform/kit/application/window.h"
#include "reader/typesetting/LCFontManager.h"
#include "reader/typesetting/PaibanManager.h"
#include "reader/typesetting/ThemeManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

namespace {

// Opening waits this long, as an address handed to the app does, so a start's own screens
// are up first.
constexpr double kOpenDelay = 0.3;

// Deletes an inbox copy and the folder made for it when that is left empty; anything
// outside the inbox is left alone.
void removeInboxCopy(const QString &path)
{
    const QString inbox =
        QDir(fnd::paths::file(fnd::paths::Caches, QStringLiteral("Inbox"))).canonicalPath();
    const QFileInfo info(path);
    const QString folder = info.absoluteDir().canonicalPath();
    if (inbox.isEmpty() || !folder.startsWith(inbox + QLatin1Char('/'))) return;
    QFile::remove(path);
    QDir(folder).rmdir(folder);
}

bool isLink(const QString &argument)
{
    return argument.contains(QLatin1String("://")) &&
           !argument.startsWith(QLatin1String("file://"));
}

// A received file refused by its size alone, told before anything is copied: an empty text
// holds nothing to import, and a book-source file over the limit is never read. True when
// it was refused (and the alert says why).
bool refusedBySize(const QFileInfo &info)
{
    const QString extension = info.suffix().toLower();
    QString refusal;
    if (extension == QLatin1String("txt") && info.size() == 0)
        refusal = QStringLiteral("是空文件，没有可导入的文字");
    else if (extension == QLatin1String("qbs"))
        refusal = BookSourceModelManager::sizeRefusal(info.size());
    if (refusal.isEmpty()) return false;
    LCInterfaceTool::sharedInstance().showAlert(
        QStringLiteral("导入失败"), QStringLiteral("“%1”%2").arg(info.fileName(), refusal));
    return true;
}

} // namespace

void AppDelegate::openArguments(const QStringList &arguments)
{
    QStringList files;
    for (const QString &argument : arguments) {
        if (argument.isEmpty()) continue;
        if (isLink(argument)) {
            fnd::dispatch::after(kOpenDelay, fnd::dispatch::Queue::Main, [argument] {
                LCQuorvelConfig::sharedInstance().openLocalLink(argument);
            });
            continue;
        }
        const QString path =
            argument.startsWith(QLatin1String("file://")) ? QUrl(argument).toLocalFile() : argument;
        const QFileInfo info(path);
        if (info.isFile()) files << info.absoluteFilePath();
    }
    if (!files.isEmpty())
        fnd::dispatch::after(kOpenDelay, fnd::dispatch::Queue::Main,
                             [this, files] { receiveFiles(files); });
}

void AppDelegate::receiveFiles(const QStringList &paths)
{
    QStringList accepted;
    for (const QString &path : paths) {
        if (!refusedBySize(QFileInfo(path))) accepted << path;
    }
    if (accepted.isEmpty()) return;
    // A copy of a large file takes seconds: the window stays live while a worker makes them,
    // and the copies are dispatched in the order the files came.
    fnd::dispatch::global([this, accepted] {
        const QStringList copies = kit::copyIntoInbox(accepted);
        fnd::dispatch::main([this, copies] {
            for (const QString &copy : copies)
                applicationOpenUrl(QUrl::fromLocalFile(copy));
        });
    });
}

void AppDelegate::applicationOpenUrl(const QUrl &url)
{
    if (!url.isLocalFile()) {
        LCQuorvelConfig::sharedInstance().openLocalLink(url.toString());
        return;
    }
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    if (!info.exists()) return;
    // A copy the open panel made: refused as a file from outside would have been.
    if (refusedBySize(info)) {
        removeInboxCopy(path);
        return;
    }
    const QString extension = info.suffix().toLower();
    if (extension == QLatin1String("txt")) {
        receiveTextFile(path);
    } else if (extension == QLatin1String("qbs")) {
        receiveSourceFile(path);
    } else if (extension == QLatin1String("otf") || extension == QLatin1String("ttf")) {
        LCFontManager::sharedInstance().importFont(path);
        // Only this copy goes: other received files (a text still waiting for its alert)
        // stay where they are.
        removeInboxCopy(path);
    } else if (extension == QLatin1String("qts")) {
        PaibanManager::sharedInstance().importCusPaiban(path);
    } else if (extension == QLatin1String("qms")) {
        ThemeManager::sharedInstance().importCusTheme(path);
    }
}

void AppDelegate::emptyInbox()
{
    // One instance runs per home, and nothing has arrived yet: whatever is there was
    // received by an earlier run that was killed or quit before it was done with it.
    QDir(fnd::paths::file(fnd::paths::Caches, QStringLiteral("Inbox"))).removeRecursively();
}

void AppDelegate::receiveTextFile(const QString &path)
{
    LCInterfaceTool::sharedInstance().showAlert(
        nullptr, QStringLiteral("提示"),
        QStringLiteral("是否导入文件: %1").arg(QFileInfo(path).fileName()), QStringLiteral("取消"),
        QStringLiteral("确定"), [path](kit::AlertAction *) { removeInboxCopy(path); },
        [path](kit::AlertAction *) {
            LCControllerManager::sharedInstance().showParamsParent(
                QStringLiteral("LocalTextImportVC"), {{QStringLiteral("filePath"), path}}, nullptr);
        });
}

void AppDelegate::receiveSourceFile(const QString &path)
{
    // The file is read, deciphered, parsed and merged on workers while a HUD says what is
    // going on: a file at the size limit takes seconds, and the window must not stand still.
    // The store takes the merged sources on the main thread, where its records change.
    LCInterfaceTool &tool = LCInterfaceTool::sharedInstance();
    const QString name = QFileInfo(path).fileName();
    kit::View *host = m_window ? static_cast<kit::View *>(m_window.get()) : nullptr;
    QPointer<kit::Hud> progress =
        tool.showHud(QStringLiteral("正在导入书源"), name, 0, host, 0, true);
    fnd::dispatch::global([path, name, progress] {
        auto read = std::make_shared<BookSourceModelManager::QbsFile>(
            BookSourceModelManager::readQbsFile(path));
        fnd::dispatch::main([path, name, progress, read] {
            if (!read->error.isEmpty()) {
                if (progress) progress->hide(false);
                LCInterfaceTool::sharedInstance().showAlert(
                    QStringLiteral("导入失败"), QStringLiteral("“%1”%2").arg(name, read->error));
                removeInboxCopy(path);
                return;
            }
            // Merging and writing thousands of sources takes a second or more: a worker does
            // both against a snapshot of the store, and the store takes the result here.
            if (progress)
                progress->setDetailsText(
                    QStringLiteral("正在保存%1个站点").arg(read->models.size()));
            BookSourceModelManager &store = BookSourceModelManager::sharedInstance();
            fnd::dispatch::global([path, progress, read, rules = store.importRules(),
                                   stored = store.snapshot(), generation = store.generation()] {
                auto prepared = std::make_shared<BookSourceModelManager::PreparedImport>(
                    BookSourceModelManager::prepareImport(read->models, rules, stored, generation));
                fnd::dispatch::main([path, progress, prepared]() mutable {
                    BookSourceModelManager::sharedInstance().applyImport(*prepared);
                    if (progress) progress->hide(false);
                    removeInboxCopy(path);
                    // The file's parsed sources are freed on a worker: thousands of records.
                    fnd::dispatch::global([done = std::move(prepared)] {});
                });
            });
        });
    });
}

bool AppDelegate::openLocalLink(const QString &link)
{
    const qsizetype separator = link.indexOf(QLatin1String("://"));
    if (separator < 0 || !link.startsWith(QLatin1String("locallink"))) return false;
    return LCQuorvelConfig::openSearchBookLink(link);
}
