#pragma once
// The text reader's typesetting list: recommended and saved presets (choosing one makes it
// current), then the numeric keys of the current typesetting (body, chapter title, page
// widgets) with their value, a stepper and typed entry. Saved presets can be renamed and
// deleted; the current typesetting can be saved as a new preset ("保存当前排版").
// Every layout change is announced to the reader: a widget key posts
// "dNotifyName_ReadView_ResetWidgetPos"; any other key "dNotifyName_ReadView_ResetContentPos"
// then "dNotifyName_ReadView_ResetContent"; a chosen preset posts all three.
//
// Main thread only.

#include "readerui/lists/ReaderListBase.h"

#include "platform/kit/lists/table_view_cell.h"

#include <QPointer>

class PaibanManager;
namespace kit {
class Stepper;
}

namespace readerui {

class TextReadPaibanList;

class TextReadPaibanListCell : public kit::TableViewCell
{
public:
    TextReadPaibanListCell(const QString &reuseIdentifier, TextReadPaibanList *list);

    QString key() const { return m_key; }
    void setKey(const QString &key);
    // True when the value was accepted and stored.
    bool setValue(const fnd::Value &value);
    kit::Stepper *stepper() const { return m_stepper; }

private:
    QPointer<TextReadPaibanList> m_list;
    QString m_key;
    kit::Stepper *m_stepper;
};

class TextReadPaibanList : public ReaderListBase
{
    Q_OBJECT

public:
    static constexpr int kNameMax = 19;

    // paiban: the typesetting store (the shared one unless a test gives another).
    explicit TextReadPaibanList(const QRectF &frame, PaibanManager *paiban = nullptr);
    PaibanManager &paiban() const { return *m_paiban; }

    const std::vector<QStringList> &keySections() const { return m_keySections; }
    bool isWidgetKey(const QString &key) const { return m_dicWidgetKey.contains(key); }
    fnd::Dict dicPaibanKeyInfo() const { return m_dicPaibanKeyInfo; }
    // The shown form of a key's value, with the precision of its step.
    QString valueText(const QString &key, double value) const;
    // Stores a key of the current typesetting and tells the reader; false when refused.
    bool setKeyValue(const QString &key, const fnd::Value &value);
    // Typed entry: the text as the alert's field gives it.
    bool setKeyValueText(const QString &key, const QString &text, int section);
    // Makes a preset current; an entry without "paibanId" does nothing.
    void choosePreset(const fnd::Dict &preset);
    // Saves the current typesetting as a preset named name (trimmed; 1 to 19 characters).
    bool saveCurrentAs(const QString &name);
    // Renames the saved preset in row (the name as typed; 1 to 19 characters).
    bool renameCustom(int row, const QString &name);
    // Deletes the saved preset in row after the confirmation; refused for the current one.
    void deleteCustom(int row);
    // Writes the preset of section 0 (recommended) or 1 (saved) as a ".qts" file and opens
    // the share sheet for it.
    void sharePreset(int section, int row);

    // Asks for a name and saves the current typesetting ("保存当前排版").
    Q_INVOKABLE void savePaiban();

    int numberOfSectionsInTableView(kit::TableView *) override { return 5; }
    int tableViewNumberOfRowsInSection(kit::TableView *, int section) override;
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *,
                                                       const kit::IndexPath &path) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView *, const kit::IndexPath &path) override;
    // A row with actions opens them by a swipe or a right click.
    bool tableViewCanEditRowAtIndexPath(kit::TableView *table, const kit::IndexPath &path) override
    {
        return !tableViewEditActionsForRowAtIndexPath(table, path).empty();
    }
    std::vector<kit::TableViewRowAction>
    tableViewEditActionsForRowAtIndexPath(kit::TableView *, const kit::IndexPath &path) override;

private:
    fnd::Array presets(int section) const;
    void askText(const QString &title, const QString &message, const QString &text,
                 const QString &placeholder, const QString &okTitle,
                 std::function<void(const QString &)> done);

    PaibanManager *m_paiban;
    QStringList m_dicWidgetKey;
    fnd::Dict m_dicPaibanKeyInfo;
    std::vector<QStringList> m_keySections; // sections 2 to 4
};

} // namespace readerui
