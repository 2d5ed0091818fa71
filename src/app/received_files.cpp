#include "app/received_files.h"

#include "core/toolbox/size_refusal.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/paths.h"
#include "reader/typesetting/LCFontManager.h"
#include "reader/typesetting/PaibanManager.h"
#include "reader/typesetting/ThemeManager.h"
#include "shelf/local/LocalTextImport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace received {

namespace {

struct Kind
{
    const char *extension;
    const char *name;
    qint64 maxBytes;
};

// The kinds the app opens, by the file's extension (any case).
constexpr Kind kKinds[] = {
    {"txt", "文本文件", shelf::kMaxTextFileBytes},
    {"qbs", "书源文件", BookSourceModelManager::kMaxQbsFileBytes},
    {"qts", "排版文件", PaibanManager::kMaxImportBytes},
    {"qms", "主题文件", ThemeManager::kMaxImportBytes},
    {"otf", "字体文件", LCFontManager::kMaxFontBytes},
    {"ttf", "字体文件", LCFontManager::kMaxFontBytes},
};

// The message names this many files; the rest are counted.
constexpr qsizetype kNamedFiles = 6;

const Kind *kindOf(const QString &path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    for (const Kind &kind : kKinds)
        if (extension == QLatin1String(kind.extension)) return &kind;
    return nullptr;
}

QString unsupported()
{
    QStringList extensions;
    for (const Kind &kind : kKinds)
        extensions << QString::fromLatin1(kind.extension);
    return QStringLiteral("是不支持的文件类型（可导入%1）").arg(extensions.join(u'、'));
}

QString unreadable()
{
    return QStringLiteral("无法读取");
}

// What a file's status says against taking it: no regular file, a kind the app does not
// take, an empty text, too large for its kind.
QString statusRefusal(const struct stat &status, const Kind *kind)
{
    if (S_ISDIR(status.st_mode)) return QStringLiteral("是文件夹，不是文件");
    if (!S_ISREG(status.st_mode)) return QStringLiteral("不是文件");
    if (!kind) return unsupported();
    if (status.st_size == 0 && QLatin1String(kind->extension) == QLatin1String("txt"))
        return QStringLiteral("是空文件，没有可导入的文字");
    return toolbox::sizeRefusal(status.st_size, kind->maxBytes, QString::fromUtf8(kind->name));
}

// Opens for reading without waiting on anything (a fifo put in the file's place since it was
// looked at opens at once, and is then refused by its status).
int openToRead(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(),
                  O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

} // namespace

QString refusal(const QString &path)
{
    struct stat status
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? QStringLiteral("不存在") : unreadable();
    if (QString why = statusRefusal(status, kindOf(path)); !why.isEmpty()) return why;
    // Readable for this process as it is: opening is the one test that holds for every
    // user (permission bits, access lists, a privileged process).
    const int fd = openToRead(path);
    if (fd < 0) return unreadable();
    ::close(fd);
    return QString();
}

QString refusalMessage(const QList<std::pair<QString, QString>> &refused)
{
    QStringList lines;
    for (const auto &[path, why] : refused.mid(0, kNamedFiles)) {
        const QFileInfo file(path);
        const QString name = file.fileName().isEmpty() ? path : file.fileName();
        lines << QStringLiteral("“%1”%2").arg(name, why);
    }
    if (refused.size() > kNamedFiles)
        lines << QStringLiteral("另有%1个文件无法导入").arg(refused.size() - kNamedFiles);
    return lines.join(u'\n');
}

Copy copyIntoInbox(const QString &path)
{
    const Kind *kind = kindOf(path);
    const int in = openToRead(path);
    if (in < 0) return {QString(), unreadable()};
    struct stat status
    {
    };
    if (::fstat(in, &status) != 0) {
        ::close(in);
        return {QString(), unreadable()};
    }
    if (QString why = statusRefusal(status, kind); !why.isEmpty()) {
        ::close(in);
        return {QString(), why};
    }
    const QString dir = fnd::paths::file(fnd::paths::Caches, QStringLiteral("Inbox")) +
                        QLatin1Char('/') + QUuid::createUuid().toString(QUuid::Id128);
    QFile out(dir + QLatin1Char('/') + QFileInfo(path).fileName());
    QString failed;
    if (!QDir().mkpath(dir) || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        failed = QStringLiteral("无法复制");
    } else {
        // Never more than the kind's size, however long the file has grown meanwhile.
        std::vector<char> buffer(1 << 20);
        qint64 total = 0;
        while (failed.isEmpty()) {
            const qint64 room = kind->maxBytes + 1 - total;
            const ssize_t n = ::read(in, buffer.data(), size_t(qMin<qint64>(room, buffer.size())));
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) break;
            if (n < 0)
                failed = unreadable();
            else if ((total += n) > kind->maxBytes)
                failed = toolbox::sizeRefusal(total, kind->maxBytes, QString::fromUtf8(kind->name));
            else if (out.write(buffer.data(), n) != n)
                failed = QStringLiteral("无法复制");
        }
        if (failed.isEmpty() && !out.flush()) failed = QStringLiteral("无法复制");
        out.close();
    }
    ::close(in);
    if (failed.isEmpty()) return {out.fileName(), QString()};
    out.remove();
    QDir().rmdir(dir);
    return {QString(), failed};
}

} // namespace received
