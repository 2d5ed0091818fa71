// Files and links that arrive from outside: command-line arguments, the file manager (through
// the desktop entry), second starts, the open panel and paths pasted into the source import.
// Every file goes to the received files (received_files.h), which take it from its arrival to
// its answer; links go to the action engine's link handler.

#include "app/AppDelegate.h"
#include "app/received_files.h"
#include "app/single_instance.h"
#include "ui/actions/LCQuorvelConfig.h"
#include "platform/foundation/dispatch.h"

#include <QUrl>

namespace {

// A link waits this long, as a handed file does, so a start's own screens are up first.
constexpr double kOpenDelay = 0.3;

} // namespace

void AppDelegate::openArguments(const QStringList &arguments)
{
    QStringList files;
    for (const QString &argument : SingleInstance::wholeArguments(arguments)) {
        if (argument.isEmpty()) continue;
        if (SingleInstance::isLink(argument)) {
            fnd::dispatch::after(kOpenDelay, fnd::dispatch::Queue::Main, [argument] {
                LCQuorvelConfig::sharedInstance().openLocalLink(argument);
            });
            continue;
        }
        // Whatever it is: what cannot be taken is named when it is received.
        files << argument;
    }
    m_received->hand(files);
}

void AppDelegate::applicationOpenFiles(const QStringList &paths)
{
    m_received->receive(paths);
}

void AppDelegate::receiveFiles(const QStringList &paths)
{
    m_received->receive(paths);
}

void AppDelegate::applicationOpenUrl(const QUrl &url)
{
    if (url.isLocalFile())
        m_received->receive({url.toLocalFile()});
    else
        LCQuorvelConfig::sharedInstance().openLocalLink(url.toString());
}

bool AppDelegate::openLocalLink(const QString &link)
{
    const qsizetype separator = link.indexOf(QLatin1String("://"));
    if (separator < 0 || !link.startsWith(QLatin1String("locallink"))) return false;
    return LCQuorvelConfig::openSearchBookLink(link);
}
