#pragma once
// Images as the kit uses them: QImage, with the template mark (drawn in the tint colour,
// keeping only the alpha) carried in the image's own text keys, and glyphs of the Material
// Design Icons font for the system's bar items and marks.

#include "platform/foundation/value.h"

#include <QColor>
#include <QImage>
#include <QString>

class QPainter;
class QRectF;

namespace kit {

QImage templateImage(const QImage &image);
bool isTemplateImage(const QImage &image);
// The image's alpha filled with a colour.
QImage tinted(const QImage &image, const QColor &color);
// Draws an image that covers `target` pixel for pixel on the painter's device (no scaling or
// turning on the way, the corner on a whole device pixel) in device pixels, which the
// painter does as a copy of rows whatever the device's scale; false, drawing nothing, when
// the image does not fit so.
bool drawPixelForPixel(QPainter &p, const QRectF &target, const QImage &image);
// A glyph of the icon font by code point, drawn at a size in points and a scale.
QImage iconImage(char16_t glyph, double points, const QColor &color, double scale = 0);

// An image carried inside a value (memory caches, records).
class ImageValue final : public fnd::Object
{
public:
    explicit ImageValue(QImage image) : image(std::move(image)) {}
    QString typeName() const override { return QStringLiteral("UIImage"); }
    const QImage image;
};
fnd::Value imageValue(const QImage &image);
// The image inside a value; a null image for anything else.
QImage imageOf(const fnd::Value &value);

// Reads an image file. Without the file itself, "<path>@2x.png", "<path>@3x.png" and
// "<path>.png" are tried; the "@Nx" mark sets the device pixel ratio. Null when none reads.
QImage readImageFile(const QString &path);

namespace icons {
constexpr char16_t Plus = 0xF415, Magnify = 0xF349, FolderOutline = 0xF256, Reply = 0xF45A,
                   Refresh = 0xF450, Close = 0xF156, Camera = 0xF100, Delete = 0xF1C0,
                   Play = 0xF40A, Pause = 0xF3E4, Rewind = 0xF45F, FastForward = 0xF211,
                   Check = 0xF12C, AlertCircleOutline = 0xF5D6, ChevronLeft = 0xF141, Undo = 0xF54C,
                   Redo = 0xF44E, Export = 0xF207, PencilBoxOutline = 0xF3ED, BookOpen = 0xF0BD,
                   PlusCircleOutline = 0xF419, NoteText = 0xF39E;
} // namespace icons

} // namespace kit
