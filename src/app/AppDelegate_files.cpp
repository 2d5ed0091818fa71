// Files and links that arrive from outside: command-line arguments, the file manager (through
// the desktop entry), second starts, the open panel and paths pasted into the source import.
// Every file takes one road: refused by its kind, status and size before anything of it is
// read, copied into the inbox on a worker, then opened by its extension; only the copy is
// consumed, so the user's own file is never touched. Nothing handed is dropped by a quit: what
// it cannot import is offered again at the next start.

#include "app/AppDelegate.h"
#include "app/received_files.h"
#include "ui/actions/LCQuorvelConfig.h"
#include "ui/routing/LCControllerManager.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/inbox.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/alerts/hud.h"
#include "platform/kit/application/window.h"
#include "reader/typesetting/LCFontManager.h"
#include "reader/typesetting/PaibanManager.h"
#include "reader/typesetting/ThemeManager.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <mutex>
#include <utility>

namespace {

// Opening waits this long, as an address handed to the app does, so a start's own screens
// are up first.
constexpr double kOpenDelay = 0.3;

bool isLink(const QString &argument)
{
    return argument.contains(QLatin1String("://")) &&
           !argument.startsWith(QLatin1String("file://"));
}

// One alert for the files of a reception that are refused, each named with why.
void tellRefused(const QList<std::pair<QString, QString>> &refused)
{
    if (refused.isEmpty()) return;
    LCInterfaceTool::sharedInstance().showAlert(QStringLiteral("导入失败"),
                                                received::refusalMessage(refused));
}

} // namespace

QStringList AppDelegate::wholeArguments(const QStringList &arguments)
{
    QStringList whole;
    for (const QString &argument : arguments) {
        if (argument.isEmpty() || isLink(argument)) {
            whole << argument;
            continue;
        }
        const QString path =
            argument.startsWith(QLatin1String("file://")) ? QUrl(argument).toLocalFile() : argument;
        // Against this process's own folder.
        whole << QFileInfo(path).absoluteFilePath();
    }
    return whole;
}

void AppDelegate::openArguments(const QStringList &arguments)
{
    QStringList files;
    for (const QString &argument : wholeArguments(arguments)) {
        if (argument.isEmpty()) continue;
        if (isLink(argument)) {
            fnd::dispatch::after(kOpenDelay, fnd::dispatch::Queue::Main, [argument] {
                LCQuorvelConfig::sharedInstance().openLocalLink(argument);
            });
            continue;
        }
        // Whatever it is: what cannot be taken is named when it is received.
        files << argument;
    }
    if (files.isEmpty()) return;
    if (m_quitting) {
        m_unanswered << files;
        return;
    }
    // Held until they are received; a quit meanwhile receives them at once.
    auto handed = std::make_shared<QStringList>(files);
    m_handed.push_back(handed);
    fnd::dispatch::after(kOpenDelay, fnd::dispatch::Queue::Main, [this, handed] {
        if (std::erase(m_handed, handed) > 0) receiveFiles(*handed);
    });
}

// Files received and accepted, until their copies are opened: quitting opens what a worker
// has not handed on yet. The worker holds the lock while it copies.
struct AppDelegate::Reception
{
    QStringList accepted;
    std::mutex mutex;
    QStringList copies;
    // Accepted files whose copy failed (they changed meanwhile), with why.
    QList<std::pair<QString, QString>> failed;
    bool copied = false;
    bool opened = false;

    // Called with the lock held.
    void copy()
    {
        for (const QString &path : accepted) {
            const received::Copy made = received::copyIntoInbox(path);
            if (made.path.isEmpty())
                failed.append({path, made.refusal});
            else
                copies << made.path;
        }
        copied = true;
    }
};

void AppDelegate::receiveFiles(const QStringList &paths)
{
    // Each file is judged by its kind, status and size before anything of it is read or
    // copied; those refused are named together in one alert.
    auto reception = std::make_shared<Reception>();
    QList<std::pair<QString, QString>> refused;
    for (const QString &path : paths) {
        if (const QString why = received::refusal(path); why.isEmpty())
            reception->accepted << path;
        else
            refused.append({path, why});
    }
    if (m_quitting) {
        // Nobody would see the alert now: the next start judges them again and names them.
        for (const auto &[path, why] : refused)
            m_unanswered << path;
    } else {
        tellRefused(refused);
    }
    if (reception->accepted.isEmpty()) return;
    m_receptions.push_back(reception);
    // Quitting copies them itself (finishReceiving).
    if (m_quitting) return;
    // A copy of a large file takes seconds: the window stays live while a worker makes them,
    // and the copies are opened in the order the files came.
    fnd::dispatch::global([this, reception] {
        {
            std::lock_guard lock(reception->mutex);
            if (reception->opened) return;
            reception->copy();
        }
        fnd::dispatch::main([this, reception] { openReceived(reception, false); });
    });
}

void AppDelegate::openReceived(const std::shared_ptr<Reception> &reception, bool quitting)
{
    {
        std::lock_guard lock(reception->mutex);
        if (reception->opened) return;
        if (!reception->copied) reception->copy();
        reception->opened = true;
    }
    std::erase(m_receptions, reception);
    if (!quitting) {
        tellRefused(reception->failed);
    } else {
        for (const auto &[path, why] : reception->failed)
            m_unanswered << path;
    }
    for (const QString &copy : reception->copies) {
        // Quitting, a book-source file is imported (the quit completes it); any other file
        // asks or tells, which nobody would see now: it is offered again at the next start.
        if (quitting && QFileInfo(copy).suffix().toLower() != QLatin1String("qbs"))
            m_unanswered << copy;
        else
            openReceivedFile(copy);
    }
}

void AppDelegate::finishReceiving()
{
    m_quitting = true;
    const std::vector<std::shared_ptr<QStringList>> handed = std::exchange(m_handed, {});
    for (const std::shared_ptr<QStringList> &files : handed)
        receiveFiles(*files);
    const std::vector<std::shared_ptr<Reception>> receptions = m_receptions;
    for (const std::shared_ptr<Reception> &reception : receptions)
        openReceived(reception, true);
    BookSourceModelManager::sharedInstance().finishImports();
    fnd::inbox::keepForNextRun(m_unanswered);
}

void AppDelegate::receiveKept(const QStringList &kept)
{
    if (kept.isEmpty()) return;
    // Unanswered still, should the app quit before they are opened.
    m_unanswered << kept;
    fnd::dispatch::after(kOpenDelay, fnd::dispatch::Queue::Main, [this, kept] {
        QStringList files;
        for (const QString &path : kept) {
            if (!m_unanswered.removeOne(path)) continue;
            // A copy was judged when it was received; the user's own files are judged now.
            if (fnd::inbox::holds(path))
                openReceivedFile(path);
            else
                files << path;
        }
        if (!files.isEmpty()) receiveFiles(files);
    });
}

void AppDelegate::applicationOpenFiles(const QStringList &paths)
{
    receiveFiles(paths);
}

void AppDelegate::applicationOpenUrl(const QUrl &url)
{
    if (url.isLocalFile())
        receiveFiles({url.toLocalFile()});
    else
        LCQuorvelConfig::sharedInstance().openLocalLink(url.toString());
}

void AppDelegate::openReceivedFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists()) return;
    const QString extension = info.suffix().toLower();
    if (extension == QLatin1String("txt")) {
        receiveTextFile(path);
    } else if (extension == QLatin1String("qbs")) {
        receiveSourceFile(path);
    } else if (extension == QLatin1String("otf") || extension == QLatin1String("ttf")) {
        LCFontManager::sharedInstance().importFont(path);
    } else if (extension == QLatin1String("qts")) {
        PaibanManager::sharedInstance().importCusPaiban(path);
    } else if (extension == QLatin1String("qms")) {
        ThemeManager::sharedInstance().importCusTheme(path);
    }
}

void AppDelegate::receiveTextFile(const QString &path)
{
    // Unanswered at a quit, it is asked again at the next start.
    m_unanswered << path;
    LCInterfaceTool::sharedInstance().showAlert(
        nullptr, QStringLiteral("提示"),
        QStringLiteral("是否导入文件: %1").arg(QFileInfo(path).fileName()), QStringLiteral("取消"),
        QStringLiteral("确定"),
        [this, path](kit::AlertAction *) {
            m_unanswered.removeOne(path);
            fnd::inbox::remove(path);
        },
        [this, path](kit::AlertAction *) {
            // The import page keeps the copy for the next start until it is done with it.
            m_unanswered.removeOne(path);
            LCControllerManager::sharedInstance().showParamsParent(
                QStringLiteral("LocalTextImportVC"), {{QStringLiteral("filePath"), path}}, nullptr);
        });
}

void AppDelegate::receiveSourceFile(const QString &path)
{
    // The file is read, deciphered, parsed and merged on workers while a HUD says what is
    // going on: a file at the size limit takes seconds, and the window must not stand still.
    LCInterfaceTool &tool = LCInterfaceTool::sharedInstance();
    const QString name = QFileInfo(path).fileName();
    kit::View *host = m_window ? static_cast<kit::View *>(m_window.get()) : nullptr;
    QPointer<kit::Hud> progress =
        tool.showHud(QStringLiteral("正在导入书源"), name, 0, host, 0, true);
    BookSourceModelManager::sharedInstance().importFile(
        path,
        [progress](qsizetype count) {
            if (progress) progress->setDetailsText(QStringLiteral("正在保存%1个站点").arg(count));
        },
        [this, path, name, progress](const QString &error) {
            if (progress) progress->hide(false);
            if (!error.isEmpty() && m_quitting) {
                // Nobody would see the alert now: the next start imports it again and says so.
                m_unanswered << path;
                return;
            }
            if (!error.isEmpty())
                LCInterfaceTool::sharedInstance().showAlert(
                    QStringLiteral("导入失败"), QStringLiteral("“%1”%2").arg(name, error));
            fnd::inbox::remove(path);
        });
}

bool AppDelegate::openLocalLink(const QString &link)
{
    const qsizetype separator = link.indexOf(QLatin1String("://"));
    if (separator < 0 || !link.startsWith(QLatin1String("locallink"))) return false;
    return LCQuorvelConfig::openSearchBookLink(link);
}
