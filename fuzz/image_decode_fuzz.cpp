// A picture from a site (a cover, a comic page), with any bytes in it, decoded as the image
// loader decodes downloads: the first byte picks the thumbnail size the picture is decoded
// for (0: full size). Large pictures decode scaled down; nothing may crash, hang or take
// more memory than the loader's bound allows.
#include "platform/image/image_manager.h"

#include <QGuiApplication>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_image_decode";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    if (size < 1) return 0;
    const QSize thumbnail = data[0] ? QSize((data[0] & 0x0f) * 40, (data[0] >> 4) * 40) : QSize();
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const QImage image = image::ImageManager::decode(bytes, thumbnail);
    if (!image.isNull() && qint64(image.width()) * image.height() > image::ImageManager::kMaxPixels)
        __builtin_trap();
    return 0;
}
