#include "app/received_files.h"

#include "core/toolbox/size_refusal.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/inbox.h"
#include "reader/typesetting/LCFontManager.h"
#include "reader/typesetting/PaibanManager.h"
#include "reader/typesetting/ThemeManager.h"
#include "shelf/local/LocalTextImport.h"

#include <QFileInfo>

#include <limits>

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

// The sizes a kind may have: a text is never empty.
fnd::inbox::Bounds boundsOf(const Kind &kind)
{
    const bool text = QLatin1String(kind.extension) == QLatin1String("txt");
    return {text ? 1 : 0, kind.maxBytes};
}

// Why a file is refused for a fault found in it.
QString faultText(fnd::inbox::Fault fault, qint64 size, const Kind &kind)
{
    const QString name = QString::fromUtf8(kind.name);
    switch (fault) {
    case fnd::inbox::Fault::None:
        return QString();
    case fnd::inbox::Fault::Missing:
        return QStringLiteral("不存在");
    case fnd::inbox::Fault::Unreadable:
        return unreadable();
    case fnd::inbox::Fault::Folder:
        return QStringLiteral("是文件夹，不是文件");
    case fnd::inbox::Fault::NotAFile:
        return QStringLiteral("不是文件");
    case fnd::inbox::Fault::TooSmall:
        return QStringLiteral("是空文件，没有可导入的文字");
    case fnd::inbox::Fault::TooLarge:
        return toolbox::sizeRefusal(size, kind.maxBytes, name);
    case fnd::inbox::Fault::Grew:
        return QStringLiteral("越读越长，超过了%1最大的%2 MB").arg(name).arg(kind.maxBytes >> 20);
    case fnd::inbox::Fault::CannotCopy:
        return QStringLiteral("无法复制");
    }
    return unreadable();
}

} // namespace

QString refusal(const QString &path)
{
    const Kind *kind = kindOf(path);
    // A file of a kind the app does not take is judged by its status alone, whatever its size.
    const fnd::inbox::Verdict verdict = fnd::inbox::examine(
        path, kind ? boundsOf(*kind) : fnd::inbox::Bounds{0, std::numeric_limits<qint64>::max()});
    if (verdict.fault == fnd::inbox::Fault::None) return kind ? QString() : unsupported();
    // Only a size fault names the kind, and a file of no kind has none.
    return faultText(verdict.fault, verdict.size, kind ? *kind : kKinds[0]);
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
    if (!kind) return {QString(), unsupported()};
    const fnd::inbox::Copy made = fnd::inbox::copy(path, boundsOf(*kind));
    if (made.fault == fnd::inbox::Fault::None) return {made.path, QString()};
    // Anything but the inbox's own failure means the file changed since it was received,
    // which the words say (the checks at reception never do).
    const QString why = faultText(made.fault, made.size, *kind);
    return {QString(),
            made.fault == fnd::inbox::Fault::CannotCopy ? why : QStringLiteral("复制时") + why};
}

} // namespace received
