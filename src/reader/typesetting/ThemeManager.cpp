/*
 * Resolves the reader's theme, lets it be switched or edited, keeps the user's own themes in a
 * file and paints the background. curTheme() caches its answer; choosing or editing a theme
 * replaces and stores it, while night mode drops the cache and stores only its flag. A custom
 * theme names its picture by bare file name, so an import writes the picture before it adds the
 * theme, and a removal sweeps pictures no longer named. Dictionaries and arrays are shared
 * handles: code edits the returned one, then saves.
 */
#include "reader/typesetting/ThemeManager.h"

#include "core/constants/AppConfig.h"
#include "core/device/LCDeviceInfoManager.h"
#include "core/toolbox/LCCommonTool.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "platform/foundation/files.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/user_defaults.h"
#include "platform/image/image_manager.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/application/device_profile.h"
#include "platform/kit/views/image.h"
#include "platform/foundation/inbox.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>

namespace {

const QString kThemeInfo = QStringLiteral("tr_themeInfo");
const QString kDarkModel = QStringLiteral("tr_darkModel");
const QString kThemeId = QStringLiteral("themeId");
const QString kImageCache = QStringLiteral("cct_reader_themeImg");
// An imported background is decoded this small to tell that it is a picture.
const QSize kProbeSize(64, 64);

// Why the reader could not show a background picture of these bytes, told by its header
// without decoding it: the reader loads the picture whole, and the image reader refuses one
// past its allocation limit. Empty when it fits.
QString pictureTooLarge(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // The limit is given in megabytes: 256 becomes 268435456 bytes. Zero means that Qt sets no
    // limit.
    const qint64 limit = qint64(QImageReader::allocationLimit()) << 20;
    // A header that gives no size is not judged here; the trial decoding in importCusTheme()
    // decides about it.
    if (!size.isValid() || limit <= 0) return {};
    const QImage::Format format = reader.imageFormat();
    const qint64 depth =
        format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    // Rows are padded to whole 32-bit words: 101 pixels of 24 bits are 2424 bits, which take 76
    // words or 304 bytes. The 64-bit arithmetic keeps large dimensions from overflowing an int.
    const qint64 bytes = (qint64(size.width()) * depth + 31) / 32 * 4 * size.height();
    if (bytes <= limit) return {};
    // The last number counts tens of thousands of pixels: 256 MB at 32 bits hold 67108864 pixels,
    // shown as 6710.
    return QStringLiteral("主题里的背景图片太大（%1×%2像素），最多%3万像素")
        .arg(size.width())
        .arg(size.height())
        .arg(limit * 8 / depth / 10000);
}

QString customThemePath()
{
    return LCCommonTool::sharedInstance().appDataDirPath() + QStringLiteral("/customTheme");
}

} // namespace

ThemeManager &ThemeManager::sharedInstance()
{
    // Never deleted, so references to it hold until the process ends.
    static auto *manager =
        new ThemeManager(AppConfig::sharedInstance(), LCDeviceInfoManager::sharedInstance(),
                         fnd::UserDefaults::standard());
    return *manager;
}

ThemeManager::ThemeManager(AppConfig &app, LCDeviceInfoManager &device, fnd::UserDefaults &defaults,
                           ReaderReports reports)
    : m_app(app), m_device(device), m_defaults(defaults), m_reports(std::move(reports))
{
    m_darkModel = m_defaults.boolValue(kDarkModel);
}

fnd::Dict ThemeManager::textReaderTheme()
{
    const fnd::Value configured = m_app.baseConfig()["textReaderTheme"];
    // The configuration is asked on each call, so a list that arrives later takes over from the
    // bundled one. An empty dictionary counts as absent.
    if (configured.isDict() && !configured.dict().isEmpty()) return configured.dict();
    if (!m_bundledThemes) {
        const fnd::Value bundled = LCCommonTool::sharedInstance().loadBundleFileClassNameCache(
            QStringLiteral("dir_res/plist_readerTheme.plist"), QStringLiteral("NSDictionary"),
            false);
        // Kept even when loading failed, so the bundled file is read once at most.
        m_bundledThemes = bundled.isDict() ? bundled.dict() : fnd::Dict();
    }
    return *m_bundledThemes;
}

fnd::Array ThemeManager::builtIn(const char *key)
{
    const fnd::Value list = textReaderTheme().value(QLatin1String(key));
    // A missing or malformed list becomes an empty one, so callers can loop without a check.
    return list.isArray() ? list.array() : fnd::Array();
}

fnd::Array ThemeManager::arrThemeRmd()
{
    return builtIn("rmd");
}
fnd::Array ThemeManager::arrThemeChun()
{
    return builtIn("chun");
}
fnd::Array ThemeManager::arrThemeWenli()
{
    return builtIn("wenli");
}

void ThemeManager::setDarkModel(bool dark)
{
    if (dark == m_darkModel) return;
    m_darkModel = dark;
    // The cached theme belongs to the mode being left. The stored day theme is not touched and
    // returns when night mode ends.
    m_curTheme.reset();
    m_defaults.set(kDarkModel, dark);
}

fnd::Dict ThemeManager::curTheme()
{
    if (m_curTheme) return *m_curTheme;
    fnd::Value theme = m_darkModel ? textReaderTheme().value(QStringLiteral("dark"))
                                   : m_defaults.value(kThemeInfo);
    // Covers a first start without a stored theme as well as a theme set that has no "dark" entry.
    if (theme.isNil()) theme = themeById(200);
    if (!theme.isDict() || theme.dict().isEmpty()) theme = arrThemeWenli().first();
    // The copy keeps later edits out of the built-in and custom lists. If no source gives a theme,
    // an empty dictionary is cached.
    m_curTheme = theme.isDict() ? theme.dict().deepCopy() : fnd::Dict();
    return *m_curTheme;
}

fnd::Value ThemeManager::themeById(qint64 themeId)
{
    // Id 0 stands for no theme and finds nothing, even if an entry carries it.
    if (themeId == 0) return {};
    // The first match wins, so a built-in theme goes before a custom one with the same id.
    for (const fnd::Array &list : {arrThemeWenli(), arrThemeChun(), arrThemeCus()})
        for (const fnd::Value &theme : list)
            if (theme.isDict() && theme[kThemeId].toInt() == themeId) return theme;
    return {};
}

void ThemeManager::storeTheme()
{
    m_defaults.set(kThemeInfo, curTheme().deepCopy());
}

void ThemeManager::setCurThemeId(qint64 themeId)
{
    // The key is checked as well, so that an edited theme without an id is not mistaken for one
    // whose id is 0.
    if (m_curTheme && m_curTheme->value(kThemeId).toInt() == themeId &&
        m_curTheme->contains(kThemeId))
        return;
    // Choosing a theme leaves night mode, and this comes first because the switch clears
    // m_curTheme.
    setDarkModel(false);
    const fnd::Value found = themeById(themeId);
    if (found.isDict())
        m_curTheme = found.dict().deepCopy();
    else
        m_curTheme.reset();
    // Calls curTheme(), so after an id that was not found the previously stored theme is resolved
    // and stored again.
    storeTheme();
}

void ThemeManager::setCurThemeValue(const fnd::Value &value, const QString &key)
{
    // A change made in night mode starts from the night theme.
    fnd::Dict theme = curTheme();
    // Leaving night mode resets m_curTheme, which is why the theme was fetched before and is put
    // back after.
    setDarkModel(false);
    m_curTheme = theme;
    theme.set(key, value);
    // An edited theme is no longer the listed one, so choosing that one again is not skipped as
    // already current.
    theme.remove(kThemeId);
    // The picture would go on being drawn if a new background colour left its name in place.
    if (key == u"bg") theme.remove(QStringLiteral("img"));
    storeTheme();
}

fnd::Array ThemeManager::arrThemeCus()
{
    if (!m_arrThemeCus) {
        const std::optional<fnd::Value> stored = fnd::plist::readGuarded(
            customThemePath(), fnd::plist::Shape::Array, m_guard, [this] { retryReadCus(); });
        // A failed read leaves an empty list in memory, to which themes can be added until
        // retryReadCus() joins it with the file's.
        m_arrThemeCus = stored ? stored->array() : fnd::Array();
    }
    return *m_arrThemeCus;
}

bool ThemeManager::retryReadCus()
{
    const std::optional<fnd::Value> stored = fnd::plist::readGuarded(
        customThemePath(), fnd::plist::Shape::Array, m_guard, [this] { retryReadCus(); });
    if (!stored) return false;
    fnd::Array list = stored->array();
    // Themes added since the failed read follow the file's.
    for (const fnd::Value &theme : arrThemeCus()) {
        bool known = false;
        // Whole themes are compared, not ids: those are cut to whole numbers, so two different
        // themes may share one.
        for (const fnd::Value &have : list)
            known = known || have == theme;
        if (!known) list.append(theme);
    }
    // Must come before saving, which writes the list that arrThemeCus() returns.
    m_arrThemeCus = list;
    saveCusTheme();
    return true;
}

void ThemeManager::addCusTheme(fnd::Dict theme)
{
    // The fraction is cut, so 1000.75 gives id 1000. An id brought along by an imported theme is
    // replaced.
    theme.set(kThemeId, qint64(LCCommonTool::sharedInstance().getLastestTimeStamp()));
    arrThemeCus().append(theme);
    saveCusTheme();
}

void ThemeManager::saveCusTheme()
{
    // While the guard forbids writing, the change lives in memory only, and the merge in
    // retryReadCus() saves it later.
    if (!fnd::stored::Guard::mayWrite(customThemePath())) return;
    fnd::plist::writeFile(customThemePath(), fnd::stripNulls(arrThemeCus()));
}

QString ThemeManager::customImgDirPath() const
{
    return LCCommonTool::sharedInstance().documentDirPath() + QStringLiteral("/customImg");
}

void ThemeManager::removeCusThemeByIndex(qsizetype index)
{
    fnd::Array list = arrThemeCus();
    if (index < 0 || index >= list.size()) return;
    list.removeAt(index);
    saveCusTheme();
    // The theme in force is a copy and may still show a picture that the list no longer names, so
    // its file is kept too.
    QSet<QString> used{curTheme().value(QStringLiteral("img")).toString()};
    for (const fnd::Value &theme : list)
        used.insert(theme["img"].toString());
    const QDir dir(customImgDirPath());
    // Whatever file in this folder is not named by a theme is deleted, so nothing else may be
    // stored there.
    for (const QString &file : dir.entryList(QDir::Files))
        if (!used.contains(file)) QFile::remove(dir.filePath(file));
}

QString ThemeManager::newCusImgPath()
{
    const QString dir = customImgDirPath();
    LCCommonTool::sharedInstance().createDirectory(dir);
    const QString stamp =
        QString::asprintf("%f", LCCommonTool::sharedInstance().getLastestTimeStamp());
    // The suffix follows the platform's naming for pixel density; any scale other than 3 is saved
    // as "@2x".
    const QString scale =
        m_device.screenScale() == 3 ? QStringLiteral("@3x") : QStringLiteral("@2x");
    // Two images made within one tick of the clock must not share a file.
    QString path = dir + QStringLiteral("/customImg") + stamp + scale + QStringLiteral(".png");
    // The counter goes before the scale suffix, so the name still ends in "@2x.png" or "@3x.png".
    // The leading "customImg" must stay as well: resetBgImageView() picks the folder by it.
    for (int n = 1; QFileInfo::exists(path); ++n)
        path = dir + QStringLiteral("/customImg") + stamp + QStringLiteral("_%1").arg(n) + scale +
               QStringLiteral(".png");
    return path;
}

void ThemeManager::importCusTheme(const QString &path)
{
    const QFileInfo file(path);
    const fnd::Value read =
        file.isFile() && file.size() <= kMaxImportBytes ? fnd::plist::readFile(path) : fnd::Value();
    if (!read.isDict()) {
        m_reports.hud(QStringLiteral("导入失败"), QStringLiteral("错误的主题文件"));
        fnd::inbox::remove(path);
        return;
    }
    fnd::Dict theme = read.dict();
    // A name from the file would point to a picture that did not come with it. Only one written
    // here from "imgData" may set this key.
    theme.remove(QStringLiteral("img"));
    const fnd::Value data = theme.value(QStringLiteral("imgData"));
    if (!data.isNil()) {
        // Bytes that are no picture would become a background that never shows, and so would a
        // picture too large for the reader to load: told by its header, before anything of it
        // is decoded.
        QString refusal = data.isBytes() ? pictureTooLarge(data.bytes()) : QString();
        // The size check comes first, so an oversized picture is not decoded even for the trial. A
        // value that is not bytes at all is refused here as well.
        if (refusal.isEmpty() &&
            (!data.isBytes() || image::ImageManager::decode(data.bytes(), kProbeSize).isNull()))
            refusal = QStringLiteral("主题里的背景图片无法识别");
        if (!refusal.isEmpty()) {
            m_reports.hud(QStringLiteral("导入失败"), refusal);
            fnd::inbox::remove(path);
            return;
        }
        const QString imagePath = newCusImgPath();
        // Written before the theme is added, so a failed write leaves no theme that names a
        // missing picture.
        if (!fnd::files::writeAtomically(imagePath, data.bytes())) {
            m_reports.hud(QStringLiteral("导入失败"), QStringLiteral("图片本地化失败"));
            fnd::inbox::remove(path);
            return;
        }
        // Only the file name is kept; the folder is put in front at loading, so the theme does not
        // depend on an absolute path.
        theme.set(QStringLiteral("img"), QFileInfo(imagePath).fileName());
        // The bytes are now in their own file and would only swell the saved list.
        theme.remove(QStringLiteral("imgData"));
    }
    addCusTheme(theme);
    m_reports.hud(
        QStringLiteral("导入主题'%1'").arg(theme.value(QStringLiteral("title")).toString()),
        QStringLiteral("请刷新列表"));
    fnd::inbox::remove(path);
}

void ThemeManager::resetBgImageView(kit::ImageView *imageView, kit::View *widgetView)
{
    const fnd::Dict theme = curTheme();
    const qint64 style = theme.value(QStringLiteral("imgStyle")).toInt();
    const QString name = theme.value(QStringLiteral("img")).toString();
    if (imageView) {
        // Style 0 fills the view and keeps the proportions, so the picture can reach past the
        // edges and has to be clipped. The other styles need no clipping.
        imageView->setContentMode(style == 0 ? kit::ContentMode::ScaleAspectFill
                                             : kit::ContentMode::ScaleToFill);
        imageView->setClipsToBounds(style == 0);
    }
    LCCommonTool &tool = LCCommonTool::sharedInstance();
    LCInterfaceTool &uiTool = LCInterfaceTool::sharedInstance();
    QImage image = name.isEmpty() ? QImage() : kit::imageOf(tool.getCacheByType(kImageCache, name));
    if (!name.isEmpty() && image.isNull()) {
        // The cache holds only the current theme's image.
        tool.clearCacheByType(kImageCache, 0);
        const bool custom = name.startsWith(QStringLiteral("customImg"));
        image = custom ? uiTool.loadImage(customImgDirPath() + QLatin1Char('/') + name, -1, true,
                                          QSizeF(), false, QString(), -1)
                       : uiTool.loadImage(QStringLiteral("dir_res/dir_readview/") + name, 0, true,
                                          QSizeF(), false, QString(), -1);
        // Style 1 is resized once to the view, or to the screen when there is no view, and that
        // result is what goes into the cache.
        if (!image.isNull() && style == 1) {
            const QSizeF size =
                imageView ? imageView->frame().size() : kit::DeviceProfile::current().size;
            image = uiTool.reSizeImage(image, size, true, true);
        }
        // A failed load is not cached, so the next call tries the file again.
        if (!image.isNull()) tool.setCache(kit::imageValue(image), kImageCache, name);
    }
    if (imageView) {
        if (style != 2) {
            // Clears what an earlier style 2 left behind, since the same view is used again from
            // theme to theme.
            imageView->setBackgroundColor(QColor());
            imageView->setBackgroundPattern(QImage());
            // Equal cache keys mean the same image data, so the view is not given a picture it
            // already shows.
            if (imageView->image().cacheKey() != image.cacheKey()) imageView->setImage(image);
        } else {
            // Style 2 draws the picture as a background pattern; an image left from another style
            // would lie over it.
            imageView->setImage(QImage());
            imageView->setBackgroundPattern(image);
        }
    }
    // This view gets the pattern whatever the style. Without a picture the null image clears the
    // earlier one.
    if (widgetView) {
        widgetView->setBackgroundColor(QColor());
        widgetView->setBackgroundPattern(image);
    }
}
