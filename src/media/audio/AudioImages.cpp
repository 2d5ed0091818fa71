/*
 * Looks up a picture by name, first among the bundled files and then in a fixed table of icon
 * glyphs.
 */
#include "media/audio/AudioImages.h"

#include "ui/toolbox/LCInterfaceTool.h"
#include "platform/kit/views/image.h"

#include <QHash>

QImage audioImage(const QString &name, double points, const QColor &color)
{
    const QImage bundled = LCInterfaceTool::sharedInstance().loadBundleImage(
        QStringLiteral("dir_res/dir_audio/") + name, false, QSizeF(), true);
    // A bundled picture is returned as loaded: points and color affect only the drawn icon, so a
    // caller that needs an exact size must scale the result itself.
    if (!bundled.isNull()) return bundled;
    static const QHash<QString, char16_t> glyphs{
        {QStringLiteral("pre"), 0xF4AE},          {QStringLiteral("next"), 0xF4AD},
        {QStringLiteral("play"), 0xF40D},         {QStringLiteral("pause"), 0xF3E6},
        {QStringLiteral("timer"), 0xF51B},        {QStringLiteral("playlist"), 0xF411},
        {QStringLiteral("back"), 0xF141},         {QStringLiteral("more"), 0xF1D8},
        {QStringLiteral("global_play"), 0xF40A},  {QStringLiteral("global_pause"), 0xF3E4},
        {QStringLiteral("global_close"), 0xF156}, {QStringLiteral("thumb"), 0xF764},
        {QStringLiteral("placeholder"), 0xF387},  {QStringLiteral("global_placeholder"), 0xF387},
        {QStringLiteral("buffering"), 0xF130},
    };
    // A name that is not in the table gets the same glyph as "placeholder", so a mistyped name
    // still draws an icon.
    return kit::iconImage(glyphs.value(name, 0xF387), points, color);
}
