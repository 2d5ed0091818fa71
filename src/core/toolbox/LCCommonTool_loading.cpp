#include "core/toolbox/LCCommonTool.h"

#include "core/toolbox/text_detection.h"
#include "platform/foundation/files.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/plist.h"
#include "platform/kit/views/image.h"

// Loading files of the bundle and the data folders into values.

namespace {

QString pathForName(const QString &name, const QString &extension, int dirType)
{
    QString path = dirType >= fnd::paths::Bundle && dirType <= fnd::paths::Caches
                       ? fnd::paths::file(dirType, name)
                       : name;
    if (!extension.isEmpty()) path += u'.' + extension;
    return path;
}

fnd::Value readAs(const QString &path, const QString &className)
{
    if (className == u"UIImage") return kit::imageValue(kit::readImageFile(path));
    if (className == u"NSArray" || className == u"NSMutableArray") {
        const fnd::Value v = fnd::plist::readFile(path);
        return v.isArray() ? v : fnd::Value();
    }
    if (className == u"NSDictionary" || className == u"NSMutableDictionary") {
        const fnd::Value v = fnd::plist::readFile(path);
        return v.isDict() ? v : fnd::Value();
    }
    bool ok = false;
    const QByteArray bytes = fnd::files::readAll(path, &ok);
    if (!ok) return {};
    if (className == u"NSData") return bytes;
    if (className == u"NSString") {
        std::optional<QString> text = toolbox::decodeUtf8(bytes);
        return text ? fnd::Value(std::move(*text)) : fnd::Value();
    }
    std::optional<QString> text = toolbox::decodeUnknownText(bytes);
    return text ? fnd::Value(std::move(*text)) : fnd::Value();
}

} // namespace

fnd::Value LCCommonTool::loadFile(const QString &name, const QString &extension, int dirType,
                                  const QString &className, const QString &cacheType,
                                  const QString &cacheKey)
{
    if (name.isEmpty()) return {};
    if (!cacheKey.isEmpty()) {
        fnd::Value cached = getCacheByType(cacheType, cacheKey);
        if (!cached.isNil()) return cached;
    }
    fnd::Value result = readAs(pathForName(name, extension, dirType), className);
    if (!cacheKey.isEmpty() && !result.isNil()) setCache(result, cacheType, cacheKey);
    return result;
}

fnd::Value LCCommonTool::loadBundleFileClassNameCacheKey(const QString &name,
                                                         const QString &className,
                                                         const QString &cacheKey)
{
    return loadFile(name, QString(), fnd::paths::Bundle, className, QString(), cacheKey);
}

fnd::Value LCCommonTool::loadBundleFileClassNameCache(const QString &name, const QString &className,
                                                      bool cache)
{
    return loadBundleFileClassNameCacheKey(name, className, cache ? name : QString());
}

fnd::Value LCCommonTool::loadTextFile(const QString &path, int *encodingType)
{
    bool ok = false;
    const QByteArray bytes = path.isEmpty() ? QByteArray() : fnd::files::readAll(path, &ok);
    if (!ok) {
        if (encodingType) *encodingType = toolbox::DetectedEncoding;
        return {};
    }
    std::optional<QString> text = toolbox::decodeUnknownText(bytes, encodingType);
    return text ? fnd::Value(std::move(*text)) : fnd::Value();
}

QImage LCCommonTool::loadImage(const QString &name, int dirType, bool opaque, const QSizeF &size,
                               bool cache, const QString &cacheType, int renderingMode)
{
    QString key = name;
    if ((size.width() > 0 && size.height() > 0) || renderingMode >= 0)
        key = QString::asprintf("%s_%.2f_%.2f_%li", name.toUtf8().constData(), size.width(),
                                size.height(), long(renderingMode));
    if (cache) {
        const QImage hit = kit::imageOf(getCacheByType(cacheType, key));
        if (!hit.isNull()) return hit;
    }
    QImage image = kit::imageOf(
        loadFile(name, QString(), dirType, QStringLiteral("UIImage"), QString(), QString()));
    if (image.isNull()) return image;
    if (size.width() != 0 && size.height() != 0) {
        const QSizeF target =
            size.width() < 0 || size.height() < 0 ? image.deviceIndependentSize() : size;
        image = reSizeImage(image, target, opaque, true);
    }
    // Rendering mode 2 draws in the tint colour; 0 (automatic) and 1 (original) keep it.
    if (renderingMode == 2) image = kit::templateImage(image);
    if (cache) setCache(kit::imageValue(image), cacheType, key);
    return image;
}

QImage LCCommonTool::loadBundleImage(const QString &name, bool opaque, const QSizeF &size,
                                     bool cache)
{
    // Bundle images live in dir_res/ unless the name gives its own folder.
    const QString path = name.contains(u'/') ? name : QStringLiteral("dir_res/") + name;
    return loadImage(path, fnd::paths::Bundle, opaque, size, cache, QString(), -1);
}
