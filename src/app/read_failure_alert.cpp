#include "app/read_failure_alert.h"

#include "ui/toolbox/LCInterfaceTool.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/stored_file.h"

#include <QFileInfo>
#include <QObject>
#include <QSet>

namespace {

// Files whose alert is up: a failure noted before the hook was installed is both held and
// announced, and a file gets one alert at a time.
QSet<QString> &shown()
{
    static QSet<QString> paths;
    return paths;
}

void showFailure(const QString &path, const QString &copy)
{
    if (path.isEmpty() || shown().contains(path)) return;
    shown().insert(path);
    QString message = QStringLiteral("文件“%1”读取失败，在它读出之前不会被改写。")
                          .arg(QFileInfo(path).fileName());
    if (!copy.isEmpty())
        message += QStringLiteral("\n已另存副本: %1").arg(QFileInfo(copy).fileName());
    LCInterfaceTool::sharedInstance().showAlert(
        nullptr, QStringLiteral("读取失败"), message, QStringLiteral("稍后"),
        QStringLiteral("重试"), [path](kit::AlertAction *) { shown().remove(path); },
        [path](kit::AlertAction *) {
            shown().remove(path);
            // A retry that fails again announces the failure again, and with it this alert.
            fnd::stored::retry(path);
        });
}

} // namespace

void alertOnFailedReads(QObject *context)
{
    for (const fnd::stored::Failure &failure : fnd::stored::heldFailures())
        showFailure(failure.path, failure.copy);
    fnd::NotificationCenter::defaultCenter().addObserver(
        fnd::stored::kReadFailedNotification, context, [](const fnd::Notification &n) {
            showFailure(n.userInfo.value(QStringLiteral("path")).toString(),
                        n.userInfo.value(QStringLiteral("copy")).toString());
        });
}
