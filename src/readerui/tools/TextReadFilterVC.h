#pragma once
// "内容过滤": the book's filter records ("bookFilter.plist" in the book's folder, at most
// 30): the text to filter and its replacement (empty deletes the text). Rows open the edit
// dialog, a swipe deletes; the add button or a text handed over by the reader opens the
// dialog. Changes stay in the record store until the screen goes away; then the new filter
// is installed in the query engine, the file written (removed when no record is left) and
// the reader asked to typeset again, once.
//
// An edit of a record that changes its text replaces that record instead of adding a
// second one, and is allowed with 30 records: only a new text counts against the limit.
//
// Main thread only.

#include "ui/bases/LCTableViewControllerBase.h"

namespace kit {
class AlertController;
}

namespace readerui {

class TextReadFilterVC : public LCTableViewControllerBase_Group
{
    Q_OBJECT
    Q_PROPERTY(QString bookKey READ bookKey WRITE setBookKey)
    Q_PROPERTY(QString keyWord READ keyWord WRITE setKeyWord)

public:
    static TextReadFilterVC *create() { return ui::createScreen<TextReadFilterVC>(); }

    static constexpr int kMaxRecords = 30;
    static const QString kFileName; // "bookFilter.plist"

    QString bookKey() const { return m_bookKey; }
    void setBookKey(const QString &key) { m_bookKey = key; }
    QString keyWord() const { return m_keyWord; }
    void setKeyWord(const QString &word) { m_keyWord = word; }
    QString bookDir() const { return m_bookDir; }
    bool changed() const { return m_changed; }

    // The records, newest first; reloads the table when asked and the screen is shown.
    void reloadData(bool reloadTable);
    // Opens the edit dialog: for a record, a text to filter, or anything else (empty).
    void onAddEvent(const fnd::Value &argument);
    // The dialog's "确定" with the two fields' texts; original is the edited record's text
    // (empty for a new one).
    void commitRecord(const QString &text, const QString &replacement, const QString &original);
    // The swipe's delete of a row.
    void deleteRow(int row);

    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                       const kit::IndexPath &path) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                          const kit::IndexPath &path) override;
    std::vector<kit::TableViewRowAction>
    tableViewEditActionsForRowAtIndexPath(kit::TableView *table,
                                          const kit::IndexPath &path) override;

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void showDialog(const QString &text, const QString &replacement, const QString &original);

    QString m_bookKey;
    QString m_keyWord;
    QString m_bookDir;
    bool m_changed = false;
};

} // namespace readerui
