#pragma once
// The text reader's tap zones, settings panel and bookmarks. Taps on the page act by a grid
// of nine zones whose actions the user chooses (nothing, the bars, previous or next page);
// the settings panel slides in over the bottom bar and its four lists (page turns,
// typesetting, themes, fonts) slide over the panel; the bars show the bookmark state and
// the position in the chapter; the bookmark of the page shown is toggled with an excerpt
// of its text and kept in the book's "bookMark2.plist", written when the reader closes.
//
// Main thread only.

#include "reader/controllers/TextReadVC1.h"
#include "reader/controllers/TextChromeHooks.h"

#include <QPointer>
#include <QRectF>

#include <vector>

namespace kit {
class TableView;
}

class TextReadVC2 : public TextReadVC1
{
    Q_OBJECT

public:
    enum ZoneType { ZoneNone = 0, ZoneMenu = 1, ZonePrevious = 2, ZoneNext = 3 };
    static constexpr int kZoneCount = 9;
    // A tap's page turn waits this long on the main queue.
    static constexpr double kTapTurnDelay = 0.05;
    // Inline, so that it is made before any file that includes this one copies it at start.
    static inline const QString kDefaultZoneLayout = QStringLiteral("2_2_3_2_1_3_3_3_3");
    static const QString kBookMarkFile; // "bookMark2.plist"

    TextReadVC2() = default;
    ~TextReadVC2() override;
    static TextReadVC2 *create() { return ui::createScreen<TextReadVC2>(); }

    // ---- Tap zones
    // The zone types of a stored layout: nine codes 0 to 3 joined by "_" with at least one
    // menu zone; anything else gives the default layout.
    static std::vector<int> zoomTypesFromSetting(const QString &stored);
    static QString zoomLayoutString(const std::vector<int> &types);
    // Zone i is a third of the size each way at column i / 3 and row i % 3 (the thirds in
    // single precision).
    static std::vector<QRectF> zoomRectsBySize(const QSizeF &size);
    // The first zone whose frame holds the point (left and top edges in, right and bottom
    // edges out), or -1.
    static int zoneAt(const std::vector<QRectF> &rects, const QPointF &point);

    std::vector<int> &arrZoomType() { return m_arrZoomType; }
    const std::vector<QRectF> &arrZoomRect() const { return m_arrZoomRect; }
    int zoomCount() const { return kZoneCount; }
    // Lays the zones out for the size; reads the stored types the first time.
    void resetControlRect(const QSizeF &size);

    void onTapGestureEvent(kit::GestureRecognizer *tap) override;
    bool gestureRecognizerShouldReceiveTouch(kit::GestureRecognizer *g,
                                             const kit::Touch &touch) override;

    // ---- Panels
    kit::TableView *toolBarPagingT() const
    {
        return m_lists[int(TextChromeHooks::List::PagingType)];
    }
    kit::TableView *toolBarPaiban() const { return m_lists[int(TextChromeHooks::List::Paiban)]; }
    kit::TableView *toolBarTheme() const { return m_lists[int(TextChromeHooks::List::Theme)]; }
    kit::TableView *toolBarFont() const { return m_lists[int(TextChromeHooks::List::Font)]; }
    void changeToolBar() override;
    void showToolBarSetting();
    void showToolBarPagingT();
    void showToolBarPaiban();
    void showToolBarTheme();
    void showToolBarFont();
    void resetToolBarValues() override;

    // ---- Bookmarks
    // Whether the page shown has a bookmark.
    bool existBookMark();
    // Adds or removes the bookmark of the position shown; true when one exists now.
    bool changeBookMark();
    // An excerpt of at most 100 UTF-16 units of a page's text for its bookmark, never
    // cutting a character in two.
    static QString findBookMarkDesc(const QString &text);
    // "%li_%.3f" of a chapter and a position in it (C locale).
    static QString bookMarkKey(qint64 cpIndex, float progress);
    // Writes the bookmark file when it changed and drops it from memory.
    void saveBookMarks();

    void viewWillTransitionToSize(const QSizeF &size) override;

protected:
    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

private:
    void showList(TextChromeHooks::List kind, double duration);
    // The position of the page shown in its chapter, when it shows content; -1 otherwise.
    float shownProgress();

    std::vector<int> m_arrZoomType;
    std::vector<QRectF> m_arrZoomRect;
    QPointer<kit::TableView> m_lists[4];
};
