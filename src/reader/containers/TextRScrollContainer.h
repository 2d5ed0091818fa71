#pragma once
// The scroll container for text: chapters are typeset on a worker into pages one screen
// high (one column) with each page's measured height; a fixed header band shows the
// current chapter's title over the list and the footer widget bar sits under it, both
// following the reading position. Each row draws its page in a text view that never
// selects (no long press) over the theme's colour or background image. Follows the
// theme, font, content and widget position notifications. Main thread only.

#include "reader/containers/ReadScrollContainer.h"
#include "reader/containers/TextReadPageContainerProtocol.h"
#include "reader/containers/TextReadTV.h"
#include "reader/containers/TextRWidgetViewB.h"

namespace kit {
class ImageView;
class Label;
} // namespace kit

class TextRScrollContainerCell : public ReadScrollContainerCell
{
public:
    explicit TextRScrollContainerCell(const QString &reuseIdentifier);
    ~TextRScrollContainerCell() override;

    TextReadTV *textView() const { return m_textView; }
    kit::ImageView *imgView();
    // The image view if one was made.
    kit::ImageView *imgViewIfMade() const { return m_imgView; }

    void showErrorView(const QString &message) override;
    void showContent(const std::any *entry) override;
    void onResetThemeNotify();
    void onResetContentPosNotify();

protected:
    void layoutSubviews() override;

private:
    QPointer<TextReadTV> m_textView;
    QPointer<kit::ImageView> m_imgView;
};

class TextRScrollContainer : public ReadScrollContainer, public TextReadPageContainerProtocol
{
public:
    // The header band's height when made; the title sits at its bottom.
    static constexpr double kHeaderHeight = 40;
    static constexpr double kTitleHeight = 14;

    explicit TextRScrollContainer(ReadVCBase2 *reader);
    ~TextRScrollContainer() override;

    TextReadTV *curPageTV() const override;
    void didPagingCompleted(bool byReader) override;
    // The header and the bar name the chapter while its loading row waits.
    void gotoRecord(const fnd::Value &record) override;

    kit::View *widgetViewH();
    kit::Label *titleLb();
    TextRWidgetViewB *widgetViewB();

    void resetWidgetContent();
    void resetWidgetPosByScreenSize(const QSizeF &size);
    void onResetThemeNotify();
    void onResetContentNotify();
    void onResetWidgetPosNotify();
    // The window changes size: the band, the bar and the insets follow at once (the
    // reader typesets again afterwards).
    void viewWillTransitionToSize(const QSizeF &size) override;

protected:
    void viewDidLoad() override;
    Division divisionResponse() const override;
    // Text places (textPlaceOfPage), as the pages measure them.
    qint64 placeOfRow(const ReadPageEntries &pages, qint64 row) const override;
    qint64 rowOfPlace(const ReadPageEntries &pages, qint64 place) const override;

private:
    // The theme's widget background, else the table's colour.
    void applyWidgetBackground(kit::View *view);

    QPointer<kit::View> m_widgetViewH;
    QPointer<kit::Label> m_titleLb;
    QPointer<TextRWidgetViewB> m_widgetViewB;
};
