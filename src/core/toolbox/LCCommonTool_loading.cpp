/*
 * Reads files into values whose kind is picked by a class name. loadFile is the centre: it looks
 * in the memory cache, builds the path with pathForName, lets readAs decode the file, then stores
 * the result. The two bundle loaders only fill in its arguments. loadTextFile stands apart, taking
 * a finished path, bypassing the cache and reporting the encoding.
 */
#include "core/toolbox/LCCommonTool.h"

#include "core/toolbox/text_detection.h"
#include "platform/foundation/files.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/plist.h"

// Loading files of the bundle and the data folders into values.

namespace {

fnd::Value readAs(const QString &path, const QString &className)
{
    if (className == u"UIImage") return {};
    if (className == u"NSArray" || className == u"NSMutableArray") {
        const fnd::Value v = fnd::plist::readFile(path);
        // A property list whose root is of the other kind gives nil, so a caller asking for an
        // array never receives a dictionary.
        return v.isArray() ? v : fnd::Value();
    }
    if (className == u"NSDictionary" || className == u"NSMutableDictionary") {
        const fnd::Value v = fnd::plist::readFile(path);
        return v.isDict() ? v : fnd::Value();
    }
    bool ok = false;
    const QByteArray bytes = fnd::files::readAll(path, &ok);
    // The flag separates a failed read from an empty file, which still goes on to be decoded.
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

QString LCCommonTool::pathForName(const QString &name, const QString &extension, int dirType)
{
    // A dirType outside Bundle to Caches means that name is already a path and is used as it
    // stands. The extension is appended even if the name has one: "a.txt" with "txt" gives
    // "a.txt.txt".
    QString path = dirType >= fnd::paths::Bundle && dirType <= fnd::paths::Caches
                       ? fnd::paths::file(dirType, name)
                       : name;
    if (!extension.isEmpty()) path += u'.' + extension;
    return path;
}

fnd::Value LCCommonTool::loadFile(const QString &name, const QString &extension, int dirType,
                                  const QString &className, const QString &cacheType,
                                  const QString &cacheKey)
{
    if (name.isEmpty()) return {};
    // The entry is found by cacheType and cacheKey alone. Loading one file as two classes
    // therefore needs two keys, or the second call gets the first one's value.
    if (!cacheKey.isEmpty()) {
        fnd::Value cached = getCacheByType(cacheType, cacheKey);
        if (!cached.isNil()) return cached;
    }
    fnd::Value result = readAs(pathForName(name, extension, dirType), className);
    // Nil is not stored, so a failed load is tried again on the next call.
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
    // An empty key switches off both the lookup and the store in loadFile.
    return loadBundleFileClassNameCacheKey(name, className, cache ? name : QString());
}

fnd::Value LCCommonTool::loadTextFile(const QString &path, int *encodingType)
{
    bool ok = false;
    // An empty path leaves ok false and so takes the same exit as a failed read, where
    // encodingType is still given a value.
    const QByteArray bytes = path.isEmpty() ? QByteArray() : fnd::files::readAll(path, &ok);
    if (!ok) {
        if (encodingType) *encodingType = toolbox::DetectedEncoding;
        return {};
    }
    std::optional<QString> text = toolbox::decodeUnknownText(bytes, encodingType);
    return text ? fnd::Value(std::move(*text)) : fnd::Value();
}
