// Which address schemes the desktop can open: those a desktop entry declares a handler for
// ("x-scheme-handler/<scheme>" among its MIME types). The answer is kept until one of the
// application folders changes.

#include "platform/kit/application/application.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>

namespace kit {

namespace {

struct HandlerTable
{
    QStringList stamps; // folder, its change time and its entry count, per application folder
    QSet<QString> schemes;
};

QStringList folderStamps(const QStringList &dirs)
{
    QStringList out;
    for (const QString &dir : dirs) {
        const QFileInfo info(dir);
        if (!info.exists()) {
            out << dir;
            continue;
        }
        // The count catches a change within the change time's grain.
        const qsizetype count = QDir(dir).entryList(QDir::Files).size();
        out << QStringLiteral("%1@%2#%3")
                   .arg(dir)
                   .arg(info.lastModified().toMSecsSinceEpoch())
                   .arg(count);
    }
    return out;
}

void readDesktopEntries(const QString &dir, QSet<QString> &schemes)
{
    static const QLatin1String prefix("x-scheme-handler/");
    const QFileInfoList files = QDir(dir).entryInfoList({QStringLiteral("*.desktop")}, QDir::Files);
    for (const QFileInfo &file : files) {
        QFile f(file.filePath());
        if (file.size() > (1 << 20) || !f.open(QIODevice::ReadOnly)) continue;
        while (!f.atEnd()) {
            const QString line = QString::fromUtf8(f.readLine()).trimmed();
            if (!line.startsWith(QLatin1String("MimeType="))) continue;
            for (const QString &type : line.mid(9).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                if (type.startsWith(prefix)) schemes.insert(type.mid(prefix.size()).toLower());
            }
        }
    }
}

} // namespace

bool desktopHandlesScheme(const QString &scheme)
{
    static QMutex mutex;
    static HandlerTable table;
    const QStringList dirs =
        QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    const QStringList stamps = folderStamps(dirs);
    QMutexLocker lock(&mutex);
    if (stamps != table.stamps) {
        table.schemes.clear();
        for (const QString &dir : dirs)
            readDesktopEntries(dir, table.schemes);
        table.stamps = stamps;
    }
    return table.schemes.contains(scheme.toLower());
}

} // namespace kit
