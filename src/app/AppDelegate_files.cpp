// Files and links that arrive from outside: command-line arguments, the file manager (through
// the desktop entry) and second starts. A file is copied into the inbox first and only the
// copy is consumed, so the user's own file is never touched.

#include "app/AppDelegate.h"
#include "core/actions/LCQuorvelConfig.h"
#include "core/codec/LCViewLayerDraw.h"
#include "core/routing/LCControllerManager.h"
#include "core/toolbox/LCCommonTool.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"
#include "platform/foundation/paths.h"
#include "platform/kit/alert_controller.h"
#include "platform/kit/pickers.h"
#include "reader/typesetting/LCFontManager.h"
#include "reader/typesetting/PaibanManager.h"
#include "reader/typesetting/ThemeManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

} // namespace

void AppDelegate::openArguments(const QStringList &arguments)
{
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
        if (!info.isFile()) continue;
        for (const QString &copy : kit::copyIntoInbox({info.absoluteFilePath()})) {
            fnd::dispatch::after(kOpenDelay, fnd::dispatch::Queue::Main,
                                 [this, copy] { applicationOpenUrl(QUrl::fromLocalFile(copy)); });
        }
    }
}

void AppDelegate::applicationOpenUrl(const QUrl &url)
{
    if (!url.isLocalFile()) {
        LCQuorvelConfig::sharedInstance().openLocalLink(url.toString());
        return;
    }
    const QString path = url.toLocalFile();
    if (!QFileInfo::exists(path)) return;
    const QString extension = QFileInfo(path).suffix().toLower();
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

void AppDelegate::receiveTextFile(const QString &path)
{
    LCCommonTool::sharedInstance().showAlert(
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
    const QByteArray bytes = fnd::files::readAll(path);
    if (!bytes.isEmpty()) {
        const auto plain = LCViewLayerDraw::decrypt(bytes, LCViewLayerDraw::defaultKey());
        if (plain)
            BookSourceModelManager::sharedInstance().addModels(fnd::json::parse(*plain), false,
                                                               true, true, false, false);
    }
    removeInboxCopy(path);
}

bool AppDelegate::openLocalLink(const QString &link)
{
    const qsizetype separator = link.indexOf(QLatin1String("://"));
    if (separator < 0 || !link.startsWith(QLatin1String("locallink"))) return false;
    return LCQuorvelConfig::openSearchBookLink(link);
}
