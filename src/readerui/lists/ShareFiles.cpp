/*
 * Turns a theme or preset dictionary into a property list file and passes it to the share sheet.
 * The path comes from the dictionary's "title", so two items with the same title and extension use
 * the same file. shareFile writes first and opens the sheet only when a path comes back.
 */
#include "readerui/lists/ShareFiles.h"

#include "core/toolbox/LCCommonTool.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "ui/analytics/LCShareManager.h"
#include "platform/foundation/files.h"
#include "platform/foundation/plist.h"
#include "reader/typesetting/ThemeManager.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace readerui {

namespace {

constexpr qsizetype kNameMax = 60;

} // namespace

QString shareFileName(const QString &title, const QString &extension)
{
    QString name;
    for (const QChar c : title) {
        // The count is in UTF-16 units, and a low surrogate may still follow the 60th so that a
        // pair is not split: 59 letters and an emoji give 61 units.
        if (name.size() >= kNameMax && !c.isLowSurrogate()) break;
        const bool bad =
            c == u'/' || c == u'\\' || c.category() == QChar::Other_Control || c == QChar(0);
        name += bad ? QChar(u'_') : c;
    }
    name = name.trimmed();
    // Trimming comes first because it can expose a dot: " .a/b" becomes ".a_b" and then "_a_b".
    if (name.startsWith(u'.')) name[0] = u'_';
    if (name.isEmpty()) name = QStringLiteral("_");
    return name + u'.' + extension;
}

QString shareFilePath(const QString &title, const QString &extension)
{
    return QDir(LCCommonTool::sharedInstance().cacheDirPath())
        .filePath(shareFileName(title, extension));
}

fnd::Dict themeShareDictionary(const fnd::Dict &theme)
{
    const QString name = theme.value(QStringLiteral("img")).toString();
    if (name.isEmpty()) return theme;
    QByteArray bytes;
    // Only a plain file name is looked up: a theme file from elsewhere may name anything.
    if (QFileInfo(name).fileName() == name && name != QLatin1String("..")) {
        if (name.startsWith(QLatin1String("customImg"))) {
            QFile file(ThemeManager::sharedInstance().customImgDirPath() + u'/' + name);
            if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
        } else {
            const QImage image = LCInterfaceTool::sharedInstance().loadBundleImage(
                QStringLiteral("dir_res/dir_readview/") + name, false, QSizeF(), false);
            QBuffer buffer(&bytes);
            if (!image.isNull() && buffer.open(QIODevice::WriteOnly)) image.save(&buffer, "PNG");
        }
    }
    // The copy keeps "imgData" out of the caller's theme. When no bytes were read, the copy goes
    // out without adding the key.
    fnd::Dict out = theme.deepCopy();
    if (!bytes.isEmpty()) out.set(QStringLiteral("imgData"), bytes);
    return out;
}

QString writeShareFile(const fnd::Dict &contents, const QString &extension)
{
    const QString path =
        shareFilePath(contents.value(QStringLiteral("title")).toString(), extension);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A property list has no null value, so nulls are stripped before writing.
    return fnd::plist::writeFile(path, fnd::stripNulls(contents)) ? path : QString();
}

void shareFile(const fnd::Dict &contents, const QString &extension)
{
    const QString path = writeShareFile(contents, extension);
    if (path.isEmpty()) return;
    // The callback holds its own copy of the path, as it runs after this function has returned.
    LCShareManager::sharedInstance().shareBySystemWithTitle(QString(), QString(), QImage(), path,
                                                            {}, [path] { QFile::remove(path); });
}

} // namespace readerui
