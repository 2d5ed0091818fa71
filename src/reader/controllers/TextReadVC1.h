#pragma once
// The text reader's container layer: it chooses how the text is shown (the page-turn
// container for "tr_turnPageType" 0 to 2, the vertical scroll container for 3 and while
// auto-reading, which only scrolling can do), makes and removes that container, and fits
// the page slider, the stop of auto-reading and size changes to the choice. A size change,
// like a change of the typesetting, typesets again: pages open at the text that was on
// screen, the scroll list at the book's saved position. Main thread only.

#include "reader/containers/TextRPageContainer.h"
#include "reader/containers/TextRScrollContainer.h"
#include "reader/controllers/ReadVCBase2.h"

#include <QPointer>

class TextReadVC1 : public ReadVCBase2
{
    Q_OBJECT

public:
    // The tag of the auto-read bar's stop button.
    static constexpr int kStopAutoReadTag = 306;

    TextReadVC1() = default;
    ~TextReadVC1() override;
    static TextReadVC1 *create() { return ui::createScreen<TextReadVC1>(); }

    // At most one of them exists.
    TextRPageContainer *pageContainerA() const { return m_pageContainerA; }
    TextRScrollContainer *pageContainerB() const { return m_pageContainerB; }
    // The text view of the page shown (its left column), or nullptr.
    TextReadTV *curPageTV() const;
    // What read-aloud speaks on the page shown, in reading order: its columns with text
    // (none in scroll mode, which speaks chapters).
    std::vector<TextReadTV *> curPageColumns() const;

    // The stored "tr_turnPageType" (0 when nothing is stored).
    static qint64 turnPageType();

    void onToolBarEvent(kit::Control *button) override;
    void onPageSliderEvent(kit::Slider *slider) override;
    void onPageSliderEndEvent(kit::Slider *slider) override;
    // The container in use, made on demand; nullptr while the catalogue is empty.
    ReadPageContainerProtocol *pageContainer() override;
    void removePageContainer() override;
    void viewWillTransitionToSize(const QSizeF &size) override;

protected:
    ReadPageContainer *pagedContainer() const override;
    // The chapter is typeset again (the window's size, the typesetting or the text changed):
    // pages open at the text that was on screen, the scroll list at the saved position.
    void typesetAgain();

private:
    QPointer<TextRPageContainer> m_pageContainerA;
    QPointer<TextRScrollContainer> m_pageContainerB;
    bool m_reopenPending = false;
    // What the pending reopen shows: a chapter and a place in it (ReadPageContainer), or
    // the saved position when the place is -1.
    qint64 m_reopenCp = -1;
    qint64 m_reopenPlace = -1;
};
