#pragma once
// The reader's font panel: one row per font family (imported fonts and the configured
// remote fonts first, then the app's list and the system fonts), each family's styles as
// segments. Tapping a row or a segment makes that font the reading font; a font not yet
// usable is registered first (an imported file) or downloaded (LCFontDownloader), its
// progress shown in the row. Imported fonts are deleted by a swipe, never the one in use.
//
// Main thread only.

#include "readerui/lists/LCFontDownloader.h"
#include "readerui/lists/ReaderListBase.h"

#include "platform/kit/lists/table_view_cell.h"

#include <QPointer>

namespace kit {
class ImageView;
class SegmentedControl;
} // namespace kit
class LCFontManager;

namespace readerui {

class LCFontList;

class LCFontListCell : public kit::TableViewCell, public LCFontDownloaderDelegate
{
public:
    LCFontListCell(const QString &reuseIdentifier, LCFontList *list);
    ~LCFontListCell() override;

    const fnd::Dict &fontGroupInfo() const { return m_fontGroupInfo; }
    void setFontGroupInfo(const fnd::Dict &group);
    // Shows a running download's progress and becomes its delegate.
    void follow(const std::shared_ptr<LCFontDownloader> &downloader);
    // Stops following a running download.
    void clear();
    kit::ImageView *imgView() const { return m_imgView; }
    kit::SegmentedControl *segment() const;

    void LCFontDownloaderDelegateMatchingProgress(double percent) override;
    void LCFontDownloaderDelegateMatchingError(LCFontDownloader *downloader) override;

private:
    kit::ImageView *imgViewMade();

    QPointer<LCFontList> m_fontList;
    fnd::Dict m_fontGroupInfo;
    // The download this row shows, if any: let go of when the row goes or changes.
    std::weak_ptr<LCFontDownloader> m_following;
    kit::ImageView *m_imgView = nullptr;
};

class LCFontList : public ReaderListBase
{
    Q_OBJECT

public:
    // fonts: the font manager (the shared one unless a test gives another).
    explicit LCFontList(const QRectF &frame, LCFontManager *fonts = nullptr,
                        const QString &className = QStringLiteral("LCFontList"));

    LCFontManager &fonts() const { return *m_fonts; }
    const fnd::Array &arrData() const { return m_arrData; }
    // Reads the rows again; reloads the table when asked.
    void reloadSource(bool reload);
    // A row's tap (column 0) or a segment's change.
    void selectIndexPath(const kit::IndexPath &path, int col);
    // Makes an available font current; true when it changed the reading font.
    virtual bool selectFont(const fnd::Dict &fontInfo);
    // A segmented control of n segments, reused when a free one is cached.
    kit::SegmentedControl *createSegment(int count);
    // The deletion of an imported font's row, after its confirmation.
    void deleteImportedRow(int row);

    int tableViewNumberOfRowsInSection(kit::TableView *, int section) override;
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *,
                                                       const kit::IndexPath &path) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView *, const kit::IndexPath &path) override;
    bool tableViewCanEditRowAtIndexPath(kit::TableView *, const kit::IndexPath &path) override;
    void tableViewCommitEditingStyleForRowAtIndexPath(kit::TableView *, kit::EditingStyle style,
                                                      const kit::IndexPath &path) override;

private:
    void onSegmentChanged(kit::SegmentedControl *segment);
    void onFontRegisterNotify(const fnd::Value &fontInfo);

    LCFontManager *m_fonts;
    fnd::Array m_arrData;
    std::vector<QPointer<kit::SegmentedControl>> m_arrSegmentCache;
    fnd::Dict m_lastRegFontInfo;
    double m_lastRegisterTime = 0;
};

// The font list over the text reader: a new font makes the reader typeset again.
class TextReadFontList : public LCFontList
{
    Q_OBJECT

public:
    explicit TextReadFontList(const QRectF &frame, LCFontManager *fonts = nullptr);
    bool selectFont(const fnd::Dict &fontInfo) override;
};

} // namespace readerui
