#include "platform/kit/views/image.h"

#include "platform/kit/application/device_profile.h"

#include <QFile>
#include <QFont>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QStandardPaths>

#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

namespace kit {

namespace {

const QString kRenderingKey = QStringLiteral("kitRendering");
const QString kIconFamily = QStringLiteral("Material Design Icons");

// The icon font's TrueType file, read once. Looked up by family, the font could come from
// the compressed web-font files installed beside it, inflated again on every load, and the
// lookup waits for the system's font list; the raw font needs neither. Empty when the file
// is not installed: the family is used then.
const QByteArray &iconFontData()
{
    static const QByteArray data = [] {
        QFile file(QStandardPaths::locate(
            QStandardPaths::GenericDataLocation,
            QStringLiteral(
                "fonts/truetype/materialdesignicons-webfont/materialdesignicons-webfont.ttf")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return data;
}

// Draws the glyph centred in the image with the raw font; false when the font has no such
// glyph or could not be read.
bool drawRawGlyph(QPainter &p, char16_t glyph, int px)
{
    if (iconFontData().isEmpty()) return false;
    const QRawFont font(iconFontData(), px);
    const QList<quint32> indexes =
        font.isValid() ? font.glyphIndexesForString(QString(QChar(glyph))) : QList<quint32>();
    if (indexes.size() != 1 || indexes.first() == 0) return false;
    const QList<QPointF> advances = font.advancesForGlyphIndexes(indexes);
    const qreal lineHeight = font.ascent() + font.descent();
    QGlyphRun run;
    run.setRawFont(font);
    run.setGlyphIndexes(indexes);
    run.setPositions({QPointF(0, 0)});
    // Centred as text is: the advance across, the line's height down.
    p.drawGlyphRun(QPointF((px - advances.first().x()) / 2, (px - lineHeight) / 2 + font.ascent()),
                   run);
    return true;
}

} // namespace

QImage templateImage(const QImage &image)
{
    QImage out = image;
    out.setText(kRenderingKey, QStringLiteral("template"));
    return out;
}

bool isTemplateImage(const QImage &image)
{
    return image.text(kRenderingKey) == QLatin1String("template");
}

QImage tinted(const QImage &image, const QColor &color)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), color);
    p.end();
    out.setDevicePixelRatio(image.devicePixelRatio());
    return out;
}

namespace {

// Drawn icons by glyph, size in pixels, colour and scale. Making the raw font parses the
// whole icon font file, far more than drawing one glyph, and screens ask for the same few
// icons each time they open. Any thread: the warm-up draws one off the main thread.
class IconCache
{
public:
    using Key = std::tuple<char16_t, int, QRgb, double>;
    std::optional<QImage> find(const Key &key)
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_images.find(key);
        if (it == m_images.end()) return std::nullopt;
        return it->second;
    }
    void insert(const Key &key, const QImage &image)
    {
        const std::lock_guard lock(m_mutex);
        // The app draws a few dozen icons; a caller asking for endless sizes or colours
        // starts the cache over instead of growing it.
        if (m_images.size() >= kMaxIcons) m_images.clear();
        m_images.emplace(key, image);
    }

private:
    static constexpr size_t kMaxIcons = 512;
    std::mutex m_mutex;
    std::map<Key, QImage> m_images;
};

IconCache &iconCache()
{
    static IconCache cache;
    return cache;
}

} // namespace

bool drawPixelForPixel(QPainter &p, const QRectF &target, const QImage &image)
{
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxScale) return false;
    const QRectF device = t.mapRect(target);
    const QPointF corner(std::round(device.x()), std::round(device.y()));
    constexpr double kSlack = 1e-3;
    if (std::abs(device.x() - corner.x()) > kSlack || std::abs(device.y() - corner.y()) > kSlack ||
        std::abs(device.width() - image.width()) > kSlack ||
        std::abs(device.height() - image.height()) > kSlack)
        return false;
    p.save();
    // A world transform that undoes the device's own scale (and the offset of a widget
    // painted into its window), so that one unit is one device pixel.
    p.resetTransform();
    p.setWorldTransform(QTransform::fromTranslate(corner.x(), corner.y()) *
                        p.deviceTransform().inverted());
    // Read at pixel centres, smoothing changes nothing; without it the painter copies.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRectF(QPointF(0, 0), QSizeF(image.size())), image);
    p.restore();
    return true;
}

QImage iconImage(char16_t glyph, double points, const QColor &color, double scale)
{
    if (scale <= 0) scale = DeviceProfile::current().scale;
    const int px = qMax(1, qRound(points * scale));
    const IconCache::Key key(glyph, px, color.rgba(), scale);
    if (std::optional<QImage> made = iconCache().find(key)) return *made;
    QImage img(px, px, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(color);
    if (!drawRawGlyph(p, glyph, px)) {
        QFont font(kIconFamily);
        font.setPixelSize(px);
        p.setFont(font);
        p.drawText(QRect(0, 0, px, px), Qt::AlignCenter, QString(QChar(glyph)));
    }
    p.end();
    img.setDevicePixelRatio(scale);
    iconCache().insert(key, img);
    return img;
}

} // namespace kit

namespace kit {

fnd::Value imageValue(const QImage &image)
{
    if (image.isNull()) return {};
    return fnd::Value(std::make_shared<ImageValue>(image));
}

QImage imageOf(const fnd::Value &value)
{
    auto held = value.objectAs<ImageValue>();
    return held ? held->image : QImage();
}

QImage readImageFile(const QString &path)
{
    if (path.isEmpty()) return {};
    struct Candidate
    {
        QString path;
        qreal ratio;
    };
    const Candidate candidates[] = {
        {path, path.contains(QLatin1String("@3x."))
                   ? 3.0
                   : (path.contains(QLatin1String("@2x.")) ? 2.0 : 1.0)},
        {path + QStringLiteral("@2x.png"), 2.0},
        {path + QStringLiteral("@3x.png"), 3.0},
        {path + QStringLiteral(".png"), 1.0},
    };
    for (const Candidate &c : candidates) {
        QImage img(c.path);
        if (img.isNull()) continue;
        img.setDevicePixelRatio(c.ratio);
        return img;
    }
    return {};
}

} // namespace kit
