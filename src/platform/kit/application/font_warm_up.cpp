#include "platform/kit/application/font_warm_up.h"

#include "platform/kit/controls/controls.h"
#include "platform/kit/views/image.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <memory>
#include <thread>

namespace kit {

namespace {

// A glyph of the icon font that the bars draw with.
constexpr char16_t kIconGlyph = 0xF349;

void drawSample(const QString &sample)
{
    QImage image(256, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    for (const bool bold : {false, true}) {
        p.setFont(systemFont(17, bold));
        p.drawText(image.rect(), Qt::AlignLeft, sample);
    }
    p.end();
    iconImage(kIconGlyph, 22, Qt::black, 2);
}

} // namespace

void warmUpFonts(const QString &sample)
{
    struct Thread
    {
        std::thread thread;
        void join()
        {
            if (thread.joinable()) thread.join();
        }
        ~Thread() { join(); }
    };
    auto warm = std::make_shared<Thread>();
    warm->thread = std::thread([sample] { drawSample(sample); });
    // Joined before the application object goes, which takes the fonts with it.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [warm] { warm->join(); });
}

} // namespace kit
