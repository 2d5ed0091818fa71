#pragma once
// The whole content of the book detail: cover, name, author, facts, the description, the
// source and catalogue panels and the stop-update switch, laid out again whenever the
// description changes. It shows the book name as the screen's title once the name has
// scrolled away, copies the name on tap, and turns a picture from the photo library into
// the book's own cover ("localCover" in the book's folder). It queries nothing itself: it
// reads and writes the shown book through its detail screen.
//
// Main thread only; the cover file is written before the picker closes, the cover view is
// refreshed through a guard.
#include "platform/kit/controls/controls.h"
#include "platform/kit/application/pickers.h"
#include "platform/kit/lists/scroll_view.h"
#include "platform/kit/controls/value_controls.h"

#include <QPointer>

class BookDetailVCBase;

class BookDetailPannel : public kit::View
{
public:
    BookDetailPannel(const QRectF &frame, const QString &btnTitle, std::function<void()> action);

    kit::Label *titleLb() const { return m_titleLb; }
    kit::Label *secondLb() const { return m_secondLb; }
    kit::Label *thirdLb() const { return m_thirdLb; }
    kit::Button *moreBtn() const { return m_moreBtn; }
    // The spinner beside the title, made the first time it is asked to show.
    void resetLoadingView(bool show);
    kit::ActivityIndicator *loadingView() const { return m_loading; }
    void reset();

private:
    kit::Label *m_titleLb;
    kit::Label *m_secondLb;
    kit::Label *m_thirdLb;
    kit::Button *m_moreBtn;
    kit::ActivityIndicator *m_loading = nullptr;
};

class BookDetailScrollView : public kit::ScrollView,
                             public kit::ScrollViewDelegate,
                             public kit::ImagePickerDelegate
{
public:
    explicit BookDetailScrollView(const QRectF &frame);

    void setDetailVC(BookDetailVCBase *vc) { m_detailVC = vc; }
    BookDetailVCBase *detailVC() const;

    kit::Label *lbName() const { return m_lbName; }
    kit::Label *lbInfo() const { return m_lbInfo; }
    kit::Label *lbDesc() const { return m_lbDesc; }
    kit::Button *btnAuthor() const { return m_btnAuthor; }
    kit::Switch *updateSwitch() const { return m_updateSwitch; }
    kit::Button *updateRow() const { return m_updateRow; }
    kit::ImageView *imgCover() const { return m_imgCover; }
    BookDetailPannel *sourceView() const { return m_sourceView; }
    BookDetailPannel *catalogView() const { return m_catalogView; }
    kit::Label *coverHelp() const { return m_coverHelp; }

    void reset();
    // Sizes the description to its text and moves the panels and the switch row below it.
    void resetPosition();
    void resetCoverHelp(bool show);
    // Shows the book's cover: its own picture ("localCover") or the site's.
    void resetBookCover();

    void onAuthorEvent();
    void onShowCatalogEvent();
    void onShowSourceListEvent();
    void onUpdateSwitchChanged();
    void onBookNameEvent();
    void onCoverEvent();

    // Writes the picture as the book's cover file; the error text, empty when written.
    QString storeLocalCover(const QImage &picked, QImage *resized);

    void scrollViewDidScroll(kit::ScrollView *) override;
    void imagePickerDidFinish(kit::ImagePickerController *picker, const QImage &image,
                              const fnd::Dict &info) override;
    void imagePickerDidCancel(kit::ImagePickerController *picker) override;

    // The file that holds the book's own cover.
    static QString localCoverPath(const QString &bookKey);

private:
    void createViews();
    void createLine(const QPointF &point, kit::View *superView);
    void showLocalCover(const QString &path);

    QPointer<BookDetailVCBase> m_detailVCGuard;
    BookDetailVCBase *m_detailVC = nullptr;
    kit::Label *m_lbName = nullptr;
    kit::Label *m_lbInfo = nullptr;
    kit::Label *m_lbDesc = nullptr;
    kit::Button *m_btnAuthor = nullptr;
    kit::Switch *m_updateSwitch = nullptr;
    kit::Button *m_updateRow = nullptr;
    kit::ImageView *m_imgCover = nullptr;
    BookDetailPannel *m_sourceView = nullptr;
    BookDetailPannel *m_catalogView = nullptr;
    kit::Label *m_coverHelp = nullptr;
};
