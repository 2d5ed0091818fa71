#pragma once
// The first drawing of text loads the font configuration, the font files and, for Chinese
// text, the fallback fonts: on a slow machine that is a good part of the first frame. This
// draws a sample on a thread of its own while the app starts; what the main thread then
// loads is only its own share (the font database and the fallback lists are shared).

#include <QString>

namespace kit {

// Draws sample in the system font, plain and bold, and an icon glyph, on a thread that the
// application object waits for when it is about to quit. Call once the application object
// exists.
void warmUpFonts(const QString &sample);

} // namespace kit
