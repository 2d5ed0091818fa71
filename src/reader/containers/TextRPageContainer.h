#pragma once
// The page-turn container for text: chapter replies are typeset on the worker that
// delivers them (over copies of the typesetting record and the column size taken on the
// main thread) and the pages handed back on the main thread. Its page shows one column, or two in
// a wide landscape window, over the theme's background, with the header title and the footer widget
// bar, and follows the theme, font and position notifications. Main thread only.

#include "reader/containers/ReadPageContainer.h"
#include "reader/containers/TextReadPageContainerProtocol.h"
#include "reader/containers/TextReadTV.h"
#include "reader/containers/TextRWidgetViewB.h"

namespace kit {
class ImageView;
class Label;
} // namespace kit
class PaibanManager;

class TextRPageContainerPage : public ReadPageContainerPage
{
public:
    // The reader notifications pages follow.
    static const QString kResetContent;    // "dNotifyName_ReadView_ResetContent"
    static const QString kResetContentPos; // "dNotifyName_ReadView_ResetContentPos"
    static const QString kResetWidgetPos;  // "dNotifyName_ReadView_ResetWidgetPos"
    static const QString kResetTheme;      // "dNotifyName_ReadView_ResetTheme"

    explicit TextRPageContainerPage(const QSizeF &screenSize);
    ~TextRPageContainerPage() override;

    // Windows at least this wide in landscape are no phone's: they may show two columns.
    static constexpr double kWideWindowWidth = 1024;
    // Two columns: a pad's landscape screen, or a landscape window at least
    // kWideWindowWidth wide, with "tr_iPadDoubleCol" on.
    static bool doubleCol(const QSizeF &size);
    // The frame of the left (or only) column, or of the right one.
    static QRectF contentRectByScreenSize(const QSizeF &size, bool left);

    TextReadTV *textViewL();
    TextReadTV *textViewR() const { return m_textViewR; }
    TextRWidgetViewB *widgetViewB();
    kit::Label *titleLb();
    kit::ImageView *imgView() const { return m_imgView; }

    void resetWidgetPosByScreenSize(const QSizeF &size);
    void resetContentPosByScreenSize(const QSizeF &size);
    void showContent(const std::any *entry, const QString &title) override;
    void showErrorView(const QString &message, const QString &title,
                       ReadErrorViewDelegate *delegate) override;
    void showWidget(const QString &title);

    void onResetThemeNotify();
    void onResetContentNotify();
    void onResetContentPosNotify();
    void onResetWidgetPosNotify();

    // The header colour of a theme: its "header", else 0.6 x (background + text) per
    // channel, held to the colour range.
    static QColor headerColor(const fnd::Dict &theme);

protected:
    void viewDidLoad() override;

private:
    QSizeF m_screenSize;
    QPointer<TextReadTV> m_textViewL, m_textViewR;
    QPointer<TextRWidgetViewB> m_widgetViewB;
    QPointer<kit::Label> m_titleLb;
    QPointer<kit::ImageView> m_imgView;
};

// A chapter reply (its text, or a dictionary's "content") typeset into text pages for the
// given area; both text containers' typesetting steps run it on the delivering worker.
ReadPageEntries typesetChapterReply(PaibanManager &paiban, const fnd::Value &response,
                                    const QString &cpTitle, qint64 cpIndex, const QSizeF &size,
                                    bool twoColumns, std::vector<double> *heights,
                                    const fnd::Dict &record);

// Places in a text chapter's pages, pages and scroll rows alike: a place is a character
// offset into the chapter's prepared text, the paragraphs' indents left out, so every size
// and every typesetting record sets those characters alike. The place where a page starts
// (-1 for an entry that is no text page or a page outside), and the page holding a place
// (the last for a place beyond the text; -1 without pages).
qint64 textPlaceOfPage(const ReadPageEntries &pages, qint64 page);
qint64 textPageOfPlace(const ReadPageEntries &pages, qint64 place);

class TextRPageContainer : public ReadPageContainer, public TextReadPageContainerProtocol
{
public:
    TextRPageContainer(ReadVCBase2 *reader, int type);
    ~TextRPageContainer() override;

    // The text view (left column) of the page shown, for selection and read-aloud.
    TextReadTV *curPageTV() const override;
    // The text views of the page shown, in reading order: its left column, then its right
    // one when two are shown and the right one has text.
    std::vector<TextReadTV *> curPageColumns() const;
    void viewWillTransitionToSize(const QSizeF &size) override;
    void onResetThemeNotify();
    QSizeF screenSize() const;

protected:
    void viewDidLoad() override;
    ChapterTypesetting divisionResponse() const override;
    ReadPageContainerPage *makeContentPage() override;
    // Text places (textPlaceOfPage): the place turned to stays on screen whatever changes.
    qint64 placeOfPage(const ReadPageEntries &pages, qint64 page) const override;
    qint64 pageOfPlace(const ReadPageEntries &pages, qint64 place) const override;
};
