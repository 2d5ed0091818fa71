#pragma once
// A shelf book's cover: its "cover" address through the image loader (scaled once to the
// shelf's cover size by the cover transformer, with the default
// request headers of the query engine and the source's own "httpHeaders"), or its
// "localCover" file in the book folder, decoded off the main thread; without either, the
// first character of the book's name on the placeholder colour.
//
// Main thread only.

#include "platform/foundation/value.h"

namespace kit {
class ImageView;
class Label;
} // namespace kit

namespace shelf {

// letter is the label over the image view that shows the name's first character.
void resetBookCover(kit::ImageView *imgView, kit::Label *letter, const fnd::Dict &book);

} // namespace shelf
