#pragma once
// The bookshelf's cells: the list row (cover, name, reading progress, latest chapter with
// its age, the "更新" badge, the spinner while the book's catalogue is re-queried, the
// source-type badge) and the grid of covers with its items (cover, name, progress, badges
// and, in edit mode, a selection mark over the cover).
//
// Main thread only.

#include "platform/foundation/value.h"
#include "platform/kit/lists/collection_view.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/lists/table_view_cell.h"

class BookShelfListCell : public kit::TableViewCell
{
public:
    explicit BookShelfListCell(const QString &reuseIdentifier = {});

    // The reading-progress text of a book, or an empty string when it has no record.
    static QString getReadRecordStr(const fnd::Dict &fatBook);
    // The separator of the row's texts.
    static QString dot();

    void reset(const fnd::Dict &fatBook, bool updating, double lastTimeStamp);

    kit::ImageView *imgView() const { return m_imgView; }
    kit::Label *titleLb() const { return m_titleLb; }
    kit::Label *secondLb() const { return m_secondLb; }
    kit::Label *thirdLb() const { return m_thirdLb; }
    // Made on first use.
    kit::Label *typeLb();
    kit::Label *updatedLb();
    kit::ActivityIndicator *updatingView();
    bool hasTypeLb() const { return m_typeLb; }
    bool hasUpdatedLb() const { return m_updatedLb; }
    bool hasUpdatingView() const { return m_updatingView; }

protected:
    void layoutSubviews() override;

private:
    kit::ImageView *m_imgView;
    kit::Label *m_letter;
    kit::Label *m_titleLb;
    kit::Label *m_secondLb;
    kit::Label *m_thirdLb;
    kit::Label *m_typeLb = nullptr;
    kit::Label *m_updatedLb = nullptr;
    kit::ActivityIndicator *m_updatingView = nullptr;
};

class BookShelfCollectionView : public kit::CollectionView
{
public:
    explicit BookShelfCollectionView(kit::CollectionViewLayout *layout = nullptr);

    // Item size, spacings, header and margins on the flow layout the grid was given.
    void setUpLayout();
    bool editingCustom() const { return m_editingCustom; }
    // Stores the flag and reloads the grid, whose items then show or hide their marks.
    void setEditingCustom(bool editing);
    // The grid's margin: 22 points on a pad, else 18 points scaled with the screen's width.
    static double margin();

private:
    bool m_editingCustom = false;
};

class BookShelfCollectionViewCell : public kit::CollectionViewCell
{
public:
    explicit BookShelfCollectionViewCell(const QString &reuseIdentifier = {});

    void reset(const fnd::Dict &fatBook, bool editing);
    void resetEditingView();
    void setSelected(bool selected) override;

    bool editingCustom() const { return m_editingCustom; }
    void setEditingCustom(bool editing) { m_editingCustom = editing; }
    kit::ImageView *imgView() const { return m_imgView; }
    kit::Label *titleLb() const { return m_titleLb; }
    kit::Label *desLb() const { return m_desLb; }
    kit::View *editBgView() const { return m_editBgView; }
    kit::ImageView *editImgView() const { return m_editImgView; }
    // The bundle image name the selection mark shows now (empty: none).
    QString editImageName() const { return m_editImageName; }
    kit::Label *typeLb();
    kit::Label *updatedLb();
    bool hasUpdatedLb() const { return m_updatedLb; }
    bool hasTypeLb() const { return m_typeLb; }

protected:
    void layoutSubviews() override;

private:
    kit::ImageView *m_imgView;
    kit::Label *m_letter;
    kit::Label *m_titleLb;
    kit::Label *m_desLb;
    kit::View *m_editBgView = nullptr;
    kit::ImageView *m_editImgView = nullptr;
    QString m_editImageName;
    kit::Label *m_typeLb = nullptr;
    kit::Label *m_updatedLb = nullptr;
    bool m_editingCustom = false;
};

namespace shelf {

// The type badge's text for the book's current source, or empty when no badge shows (text
// sources, and the books shipped with the app).
QString sourceTypeBadge(const fnd::Dict &fatBook);
// The current source's entry in "_sourceIL" (empty when none).
fnd::Dict currentSourceEntry(const fnd::Dict &fatBook);

} // namespace shelf
