#pragma once
// The process-wide toolbox: folders and memory caches, file loading, dates and relative
// time, text utilities, encodings, hashes and ids, colours and text sizes. Reached through
// sharedInstance(). Windows, HUDs, alerts and drawing into views are the interface layer's
// (LCInterfaceTool, src/ui/toolbox).

#include "platform/foundation/character_set.h"
#include "platform/foundation/value.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class LCCommonTool
{
public:
    // Bounds of the memory caches that untrusted rules and scripts fill.
    static constexpr int kRegexCacheEmptyAt = 10;
    static constexpr int kDigestCacheEmptyAt = 1000;
    static constexpr qsizetype kMaxDigestCacheKey = 4096;

    static LCCommonTool &sharedInstance();

    // ---- Folders, memory caches and file loading

    // Folder roots by kind: 0 bundle, 1 Documents, 2 Library, 3 private data ("appdata" in
    // Library), 4 Caches. Any other kind means a loader's name is already a full path.
    // The file a loader reads for a name of a kind, with the extension when one is given.
    static QString pathForName(const QString &name, const QString &extension, int dirType);
    QString bundlePath();
    QString documentDirPath();
    QString libraryDirPath();
    QString appDataDirPath();
    QString cacheDirPath();
    const QMap<int, QString> &dicPathByDirType();

    // Named memory caches, safe from any thread. An empty type is "cct_common"; an empty key
    // reads nil and stores nothing; storing nil removes the key.
    fnd::Value getCacheByType(const QString &type, const QString &key);
    void setCache(const fnd::Value &object, const QString &type, const QString &key);
    // With a key, drops that entry; without one, drops the whole type once it holds
    // limitCount entries or more (0 always clears).
    void clearCacheByType(const QString &type, const QString &key, int limitCount);
    void clearCacheByType(const QString &type, int limitCount);

    // Reads a file as className: "NSArray"/"NSMutableArray" and "NSDictionary"/
    // "NSMutableDictionary" a property list of that shape, "NSData" bytes, "NSString" UTF-8
    // text, anything else text in whatever encoding it has (loadTextFile); "UIImage" answers
    // nil, images being the interface layer's (LCInterfaceTool::loadImage). With a cache key the
    // result is remembered in cacheType and a later call does not touch the disk. Missing or
    // unreadable files answer nil.
    fnd::Value loadFile(const QString &name, const QString &extension, int dirType,
                        const QString &className, const QString &cacheType,
                        const QString &cacheKey);
    fnd::Value loadBundleFileClassNameCacheKey(const QString &name, const QString &className,
                                               const QString &cacheKey);
    // Caches under the file name when cache is true.
    fnd::Value loadBundleFileClassNameCache(const QString &name, const QString &className,
                                            bool cache);
    // Text of a file in an unknown encoding: byte-order mark, strict UTF-8, GB18030 (unless
    // the detector recognises another double-byte CJK encoding), then the detector. Nil when
    // nothing fits. encodingType (optional) tells what worked: 1 GB18030, 2 UTF-8, 3 detected.
    fnd::Value loadTextFile(const QString &path, int *encodingType = nullptr);
    // Makes the folder (and its parents) when nothing exists at path; true only when it was
    // created by this call.
    bool createDirectory(const QString &path);
    // Entries of a folder: recursively without hidden ones (inDir) or its top level with
    // them; only the given extension (case-sensitive) when one is given; without folders
    // (excludeDir); as full paths or bare names. File-system order.
    QStringList allFilesAtPath(const QString &path, bool inDir, bool excludeDir,
                               const QString &pathExtension, bool useFullPath);
    // Bytes of the item at path; 0 when nothing is there.
    qint64 fileSizeAtPath(const QString &path);
    // Megabytes of a file, or of every file below a folder; 0 when nothing is there.
    float folderOrFileSizeAtPath(const QString &path);
    // Marks the file or folder as one that backups skip; false for a missing path or when
    // the file system refuses the mark.
    bool forbidICloudWithPath(const QString &path);

    // ---- Dates and relative time

    // Every text here is built from ASCII digits in the local time zone, whatever the locale.
    // "Now" is the current fnd::Clock.
    double getLastestTimeStamp();
    QString getLastestTimeStampStr();                // "%f" of now
    QString getLastestTimeStringWithFormat0();       // yyyy-MM-dd-HH-mm-ss
    QString getLastestTimeStringWithFormat1();       // yyyy-MM-dd HH:mm:ss
    QString getLastestTimeStringWithFormat2();       // HH:mm
    QString getLastestTimeStringWithFormat3();       // yyyyMMddHHmm
    QString getLastestTimeStringWithFormat4();       // yyyyMMddHHmmss
    QString getLastestTimeStringWithFormat5();       // 上午9:07 / 下午0:05
    QString getLCFormatTimeStringV1(double seconds); // 3天前, 刚刚 ...
    QString getLCFormatTimeStringV2(double seconds); // 2小时, 5分钟 ...
    QString getLCFormatTimeStringV3(double moment);  // yyyy-MM-dd HH:mm
    QString getLCFormatTimeStringV4(double seconds); // mm:ss, or hh:mm:ss with any hours
    QString getLCFormatTimeStringV5(double moment);  // yyyy-MM-dd-HH-mm-ss
    // Month and day: 5月25日 for a Chinese interface, May.25 otherwise; useLan changes nothing.
    QString getLCFormatTimeStringV6(double moment, bool useLan);
    // Seconds since 1970 of "yyyy-MM-dd'T'HH:mm:ss.SSSZ" text; 0 when it does not parse.
    double getTimeStampWithFormatV2(const QString &text);
    // Whether the interface language is Chinese; the device facts set it when they start.
    void setLangCn(bool langCn);

    // ---- Text utilities
    // Simplified/traditional conversion maps one UTF-16 unit to one, with the bundle's
    // tables "tool_txt_simplifiedcode" and "tool_txt_traditionalcode", built once on first
    // use. Units without an entry (Latin, punctuation, surrogate halves) pass through.
    using CharTable = QHash<char16_t, char16_t>;
    void createSimplifiedAndTraditionalCode();
    QString parseStringToSimplified(const QString &text);
    QString parseStringToTraditional(const QString &text);
    static QString parseStringToSimplifiedOrTraditional(const QString &text, const CharTable &code);
    // Traditional unit -> simplified unit, and simplified -> traditional; empty until built.
    CharTable dicSimplifiedCode() const;
    CharTable dicTraditionalCode() const;

    // Curly quotation marks to straight ones.
    static QString replaceQuotationMarksToEn(const QString &text);
    // Some unit (before the first surrogate) is a character of U+0800..U+FFFF.
    static bool hasChineseZi(const QString &text);
    // The text is exactly one character of U+0800..U+FFFF.
    static bool isChineseZi(const QString &text);
    // The text, white space around it aside, is one optionally signed integer.
    static bool isPureInt(const QString &text);
    // Dotted version comparison: 1 when version1 is later, -1 when earlier, else 0.
    static int version(const QString &version1, const QString &version2);
    // "12.title" -> "title" when the prefix before the separator is an integer of at most
    // limitNum units; any other text comes back unchanged.
    static QString removePrefixNumber(const QString &text, const QString &locString, int limitNum);

    // HTML to text: entities for angle brackets decoded, paragraph and line-break tags to
    // line feeds, then every match of the pattern deleted. Nil for an empty text or
    // pattern, or a pattern that does not compile.
    std::optional<QString> removeHtmlRegexCacheRegex(const QString &html, const QString &regex,
                                                     bool cacheRegex);
    // The same with the default pattern (tags and space entities), or, without useRegex,
    // removeString() from "<" to ">".
    std::optional<QString> removeHtmlUseRegexCacheRegex(const QString &html, bool useRegex,
                                                        bool cacheRegex);
    // Every match of the case-insensitive pattern replaced by the template ("$1" names a
    // group, a backslash quotes the next character). Nil when the pattern is empty or
    // does not compile.
    std::optional<QString> replaceString(const QString &text, const QString &withTemplate,
                                         const QString &regex, bool cacheRegex);
    // The case-insensitive expression of a pattern, kept in the memory cache "cct_regexExp"
    // when cache is set (emptied when it holds kRegexCacheEmptyAt patterns before a new one
    // is added); nil when the pattern is empty or does not compile.
    std::optional<QRegularExpression> compiledRegex(const QString &pattern, bool cache);
    // Deletes every span from a start marker up to and including the next end marker.
    static QString removeString(const QString &text, const QString &from, const QString &to);

    // A copy of JSON-like data whose dictionaries lose their null-marker values (null
    // items of arrays stay).
    static fnd::Value processNSNullData(const fnd::Value &data);
    // Depth-first search of nested dictionaries and arrays for a key; with checkClass only
    // a value of that type counts (any number type matches any other).
    static fnd::Value findObjectFromSourceKeyCheckClassClass(const fnd::Value &source,
                                                             const QString &key, bool checkClass,
                                                             fnd::Value::Type cls);
    // Walks the keys down nested dictionaries; an empty path gives the source.
    static fnd::Value findObjectFromSourceKeyPathCheckClassClass(const fnd::Value &source,
                                                                 const QStringList &keyPath,
                                                                 bool checkClass,
                                                                 fnd::Value::Type cls);
    // Deep mutable copies are fnd::Value::deepCopy() (Array and Dict have it too).

    // ---- Encodings, hashes and ids
    // Percent encoding with the URL-query allowed set (RFC 3986 unreserved characters,
    // sub-delimiters, ":", "@", "/" and "?" stay) of the text's bytes in a numeric string
    // encoding; nil when the encoding is unknown or lacks a character of the text.
    static QString getUrlEncode(const QString &text);
    static std::optional<QString> getUrlEncode(const QString &text, quint32 encoding);
    // Percent escapes decoded as UTF-8 ("+" stays); nil for a malformed escape or bytes
    // that are not UTF-8.
    static std::optional<QString> getUrlDecode(const QString &text);
    // Lower-case hex digests of a non-empty text's UTF-8 bytes; nil for anything else.
    // With cache the MD5 is kept in the memory cache "cct_md5" (emptied at kDigestCacheEmptyAt
    // entries; texts longer than kMaxDigestCacheKey are not kept).
    std::optional<QString> getMd5String(const fnd::Value &text, bool cache = false);
    static QString getMd5StringWithData(const QByteArray &data);
    static std::optional<QString> getSha1(const fnd::Value &text);
    // Base64 (padded, one line) of a text's UTF-8 bytes, and back; nil for a non-text,
    // invalid Base64 (white space included) or bytes that are not UTF-8.
    static std::optional<QString> base64EncodeString(const fnd::Value &text);
    static std::optional<QString> base64DecodeString(const fnd::Value &text);
    // The bytes without their invalid UTF-8 sequences (a cut-off one at the end too).
    static QByteArray cleanUTF8Data(const QByteArray &data);
    // One decoding: encoding 0 tries UTF-8 then GB18030, any other number only itself.
    static std::optional<QString> parseDataToStringIn(const QByteArray &data, quint32 encoding);
    // parseDataToStringIn(), retried on cleanUTF8Data() of the bytes when it fails.
    static std::optional<QString> parseDataToString(const QByteArray &data, quint32 encoding);
    // Text of any value: texts as they are, numbers printed, data decoded, JSON-able
    // containers as compact JSON, other values their description; nil for nil and null.
    // With a set, those characters are trimmed from both ends.
    static std::optional<QString>
    parseObjectToString(const fnd::Value &value,
                        const fnd::CharacterSet *trimmingCharSet = nullptr);
    // Pretty-printed JSON of an array or dictionary of JSON values; nil otherwise.
    static std::optional<QString> parseObjectToJson(const fnd::Value &value);
    // One template part: "0" digits, "a"/"A" letters, "B" upper-case hex, else lower-case
    // hex, as long as the part.
    static QString randomId(const QString &part);
    // An id for a whole template split on the separator; with cache the id is kept in the
    // user defaults under "uuid_<template>" and returned again on later calls.
    static std::optional<QString> randomId(const fnd::Value &templateText,
                                           const fnd::Value &separator, bool cache);

    // ---- Drawing utilities

    QImage imageWithColor(const QColor &color, const QSizeF &size);
    // Invalid colours stand for nil.
    QColor colorWithHexString(const QString &hex, bool withDarkModel);
    QColor colorWithRgbString(const QString &rgb, bool withDarkModel);
    QSizeF sizeWithFont(const QFont &font, const QString &string);
    QSizeF sizeWithFont(const QFont &font, const QString &string, const QSizeF &constrainedToSize);

private:
    LCCommonTool();
    LCCommonTool(const LCCommonTool &) = delete;
    LCCommonTool &operator=(const LCCommonTool &) = delete;

    // ---- State of folders and memory caches

    struct Folders
    {
        QString bundle, documents, library, appData, caches;
        QMap<int, QString> byType;
    };
    const Folders &folders();
    std::once_flag m_foldersOnce;
    Folders m_folders;
    // One lock around the dictionary of types and every type's dictionary.
    std::mutex m_cacheMutex;
    QHash<QString, QHash<QString, fnd::Value>> m_dicCommonCache;

    // ---- State of dates

    std::atomic<bool> m_langCn{false};

    // ---- State of text utilities
    mutable std::mutex m_textMutex;
    std::shared_ptr<const CharTable> m_dicSimplifiedCode;
    std::shared_ptr<const CharTable> m_dicTraditionalCode;
    // One of the tables, built first when needed.
    std::shared_ptr<const CharTable> builtTable(bool toTraditional);
    // Memory-cache lookup for compiled patterns and digests: the cached value of key in
    // type, or make()'s result, stored there after the type is emptied when it holds
    // emptyAt entries or more.
    fnd::Value cachedValue(const QString &type, const QString &key,
                           const std::function<fnd::Value()> &make, int emptyAt);
    // A bundle file read as UTF-8 text (empty when missing).
    static QString bundleText(const QString &name);
};
