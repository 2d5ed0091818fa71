/*
 * Derives a book's key, folder and one-line summary from its dictionary, and keeps two
 * configuration tables. Name and author become a key and the key becomes a folder; nil from one
 * step passes through the next, so an unusable book ends as nil and not as a wrong path. Both
 * tables are read on demand under m_mutex and kept only when found. That lock is held across the
 * configuration lookup, so a condition judge must not ask for either table.
 */
#include "core/constants/AppConfig.h"

#include "core/codec/LCViewLayerDraw.h"
#include "core/config/LCLocalConfigBase.h"
#include "core/device/LCDeviceInfoManager.h"
#include "core/toolbox/LCCommonTool.h"
#include "platform/foundation/json.h"

namespace {

bool isInfoChar(char32_t c)
{
    if (fnd::CharacterSet::whitespaceAndNewlines().contains(c)) return true;
    const QChar::Category cat = QChar::category(c);
    return cat == QChar::Other_Control || cat == QChar::Other_Format ||
           cat == QChar::Other_NotAssigned;
}

// Whatever is neither punctuation nor a symbol falls to isInfoChar, so the key set contains the
// whole info set.
bool isKeyChar(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
        return true;
    default:
        return isInfoChar(c);
    }
}

// At most 20 UTF-16 units, one fewer when the 20th would split a surrogate pair.
QString cutTo20(const QString &text)
{
    if (text.size() < 21) return text;
    // Index 19 is the 20th unit: a high surrogate there has its low half at index 20, which the
    // cut would drop.
    return text.left(text.at(19).isHighSurrogate() ? 19 : 20);
}

const QString kBaseConfigFile = QStringLiteral("dir_res/dir_readview/web_reload@2x.png");

} // namespace

AppConfig &AppConfig::sharedInstance()
{
    static AppConfig *config =
        new AppConfig(LCLocalConfigBase::sharedInstance(), LCDeviceInfoManager::sharedInstance());
    return *config;
}

AppConfig::AppConfig(LCLocalConfigBase &config, LCDeviceInfoManager &device)
    : m_config(config),
      m_device(device), m_arrAuthorPre{QStringLiteral("作者："), QStringLiteral("作者:")},
      m_bookInfoCharSet(isInfoChar), m_bookKeyCharSet(isKeyChar)
{
}

fnd::Value AppConfig::getBookKeyByBookName(const fnd::Value &bookName,
                                           const fnd::Value &author) const
{
    if (!bookName.isText()) return {};
    const QString name = cutTo20(m_bookKeyCharSet.trimmed(bookName.text()));
    if (name.isEmpty()) return {};
    QString by;
    if (author.isText()) {
        by = author.text();
        // Removed wherever they occur, not just at the start, and before trimming and cutting, so
        // that they do not use up the 20 units.
        for (const QString &prefix : m_arrAuthorPre)
            by.remove(prefix);
        by = cutTo20(m_bookKeyCharSet.trimmed(by));
    }
    // Slashes go last, so the key is a single path component: "《A/B》" by "作者：C" gives "AB_C".
    // Without an author the key ends in "_".
    QString key = name + u'_' + by;
    key.remove(u'/');
    return key;
}

fnd::Value AppConfig::getBookKey(const fnd::Value &book) const
{
    if (!book.isDict()) return {};
    return getBookKeyByBookName(book[QStringLiteral("bookName")], book[QStringLiteral("author")]);
}

fnd::Value AppConfig::getBookDirByBookKey(const fnd::Value &bookKey) const
{
    if (!bookKey.isText()) return {};
    const QString &key = bookKey.text();
    // Keys also come from restored shelves and records; none may lead out of the books' folder.
    if (key.isEmpty() || key.contains(u'/') || key == u"." || key == u"..") return {};
    return LCCommonTool::sharedInstance().appDataDirPath() + QStringLiteral("/qvfolder/book/") +
           key;
}

fnd::Value AppConfig::getBookDir(const fnd::Value &book) const
{
    return getBookDirByBookKey(getBookKey(book));
}

fnd::Value AppConfig::forbidBookkeys()
{
    std::lock_guard lock(m_mutex);
    if (m_forbidBookkeys.isNil())
        m_forbidBookkeys = m_config.getConfig(QStringLiteral("forbidBookKeys"), fnd::Value());
    return m_forbidBookkeys;
}

// Setting nil makes the next read ask the configuration again.
void AppConfig::setForbidBookkeys(const fnd::Value &v)
{
    std::lock_guard lock(m_mutex);
    m_forbidBookkeys = v;
}

fnd::Value AppConfig::baseConfig()
{
    std::lock_guard lock(m_mutex);
    if (!m_baseConfig.isNil()) return m_baseConfig;
    m_baseConfig = m_config.getConfigDefaultCusKeys(QStringLiteral("baseConfig"), fnd::Value(),
                                                    fnd::Array{m_device.deviceName()});
    if (m_baseConfig.isNil()) {
        const fnd::Value bytes = LCCommonTool::sharedInstance().loadBundleFileClassNameCache(
            kBaseConfigFile, QStringLiteral("NSData"), false);
        const fnd::Value plain =
            LCViewLayerDraw::sharedInstance().xxteaDecrypt(bytes, fnd::Value());
        // Anything but bytes from the decryption leaves the table nil, and the next call repeats
        // the whole attempt.
        if (plain.isBytes()) m_baseConfig = fnd::json::parse(plain.bytes());
    }
    return m_baseConfig;
}

void AppConfig::setBaseConfig(const fnd::Value &v)
{
    std::lock_guard lock(m_mutex);
    m_baseConfig = v;
}

// Author, category and status each add a trailing dot, and the final trimming drops one left at
// the end. Author A, category B, status 1 and count 123456 with addAuthor give "A·B·完本·12.35万字".
QString AppConfig::formatBookMoreInfo(const fnd::Value &book, bool addAuthor) const
{
    auto part = [&](const char *key) {
        return LCCommonTool::parseObjectToString(book[key], &m_bookInfoCharSet).value_or(QString());
    };
    QString line;
    const QString author = part("author");
    if (addAuthor && !author.isEmpty()) line += author + u'·';
    if (const QString cat = part("cat"); !cat.isEmpty()) line += cat + u'·';
    if (const QString status = part("status"); !status.isEmpty()) {
        static const QStringList names{QStringLiteral("连载"), QStringLiteral("完本"),
                                       QStringLiteral("太监")};
        const int index = QStringList{"0", "1", "2"}.indexOf(status);
        line += (index >= 0 ? names.at(index) : status) + u'·';
    }
    if (QString count = part("wordCount"); !count.isEmpty()) {
        count.remove(QStringLiteral("字数：")).remove(QStringLiteral("数字："));
        count = m_bookInfoCharSet.trimmed(count);
        for (const QString &thousand :
             {QStringLiteral("k"), QStringLiteral("K"), QStringLiteral("千")})
            count.replace(thousand, QStringLiteral("000"));
        const fnd::Value number(count);
        // A count that already carries a unit is kept as text. Otherwise "8千", by now "8000",
        // becomes "8000字", and "35k", by now "35000", passes 10000 and becomes "3.50万字".
        if (count.contains(u'万') || count.contains(u'字'))
            line += count;
        else if (number.toInt() <= 10000)
            line += count + u'字';
        else
            line += QString::asprintf("%.2f万字", double(number.toFloat() / 10000.0f));
    }
    static const fnd::CharacterSet ends([](char32_t c) { return c == U'·' || c == U' '; });
    return ends.trimmed(line);
}

double AppConfig::autoReadRateMax() const
{
    return m_device.screenScale() >= 3 ? 14.0 : 11.0;
}

// Checked on reading, not in the setter, and reset rather than clamped: 12 is kept on a scale 3
// screen, but on scale 2, where the maximum is 11, it becomes 5.
double AppConfig::autoReadRate()
{
    if (m_autoReadRate < autoReadRateMin() || m_autoReadRate > autoReadRateMax())
        m_autoReadRate = 5.0;
    return m_autoReadRate;
}

// The dark variant is the inverse, 25, 20, 14.
DynamicColor AppConfig::bookCoverBgColor() const
{
    return LCDeviceInfoManager::colorWithRed(230, 235, 241);
}

DynamicColor AppConfig::bookShelfDesColor() const
{
    return DynamicColor::fixed(QColor::fromRgbF(0.5f, 0.5f, 0.5f));
}

DynamicColor AppConfig::bookShelfTitleColor() const
{
    return LCDeviceInfoManager::colorWithRed(19, 22, 26);
}
