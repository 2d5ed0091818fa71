#pragma once
// What builds the reader's tool bars. The bars are the reader chrome's; this is the face
// the reader sees. Every button of a bar reports to the reader's onToolBarEvent() with its
// tag, the page slider to onPageSliderEvent() / onPageSliderEndEvent(), the auto-read
// slider to onAutoReadSliderEvent(). Each create call adds the bar to the reader's view and
// answers it. Main thread only.

#include <QString>

namespace kit {
class View;
}
class ReadVCBase2;

class ReaderBarFactory
{
public:
    virtual ~ReaderBarFactory() = default;

    virtual kit::View *createLeftBar(ReadVCBase2 *reader, const QString &bookName,
                                     const QString &sourceType) = 0;
    virtual kit::View *createRightBar(ReadVCBase2 *reader, const QString &bookName,
                                      const QString &sourceType) = 0;
    virtual kit::View *createHeader(ReadVCBase2 *reader, const QString &sourceType) = 0;
    virtual kit::View *createPageSliderBar(ReadVCBase2 *reader) = 0;
    virtual kit::View *createBottom(ReadVCBase2 *reader) = 0;
    virtual kit::View *createAutoReadBar(ReadVCBase2 *reader) = 0;
    // Selects or deselects the button with the tag inside the view; nothing for a null
    // view or a tag that is no button.
    virtual void resetButtonSelected(bool selected, kit::View *superView, int tag) = 0;
    // Shows (with the text) or hides the tip above the page slider bar.
    virtual void resetPageSliderTip(kit::View *sliderBar, const QString &text, bool show,
                                    bool autoHide) = 0;
};
