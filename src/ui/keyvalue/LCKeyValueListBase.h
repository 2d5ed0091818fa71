#pragma once
// The grouped list from which every editor of a dictionary of named values is built (the
// settings screens, the source and rule editors). Each row shows one key: its title and
// its current value, both read through the key's information record. A row is edited by
// a switch (BOOL), a choice sheet (a value list), a one-line text alert (plain text, when
// useAlertWhenEditValue is on) or the full-screen editor; a record that is also an action
// item runs that item instead. Each change goes at once to keyValue_setValue(), whose
// true result alone reloads the row.
//
// LCKeyValueListBaseStyle1 lays the rows out from arrBaseData: sections {"title",
// "titlesub", "items"}, where an item is a key or an action row {"cf_title", "cf_titlesub",
// "UITableViewCellAccessoryType", action-item keys}.
//
// Main thread only.

#include "ui/bases/LCTableViewControllerBase.h"
#include "ui/keyvalue/LCKeyValueEditConBase.h"

#include <optional>

class LCAdaptionControl_Switch;

class LCKeyValueListBase : public LCTableViewControllerBase_Group, public LCKeyValueEditConDelegate
{
    Q_OBJECT
    Q_PROPERTY(bool useAlertWhenEditValue READ useAlertWhenEditValue WRITE setUseAlertWhenEditValue)

public:
    static LCKeyValueListBase *create() { return ui::createScreen<LCKeyValueListBase>(); }

    static QString keyValue_placeHolder(const fnd::Value &keyInfo);
    static bool keyValue_canUseValue(const fnd::Value &value, const fnd::Value &keyInfo);
    static std::optional<QString> keyValue_canUseValueBackError(const fnd::Value &value,
                                                                const fnd::Value &keyInfo);

    virtual fnd::Value keyValue_infoForKey(const QString &key);
    virtual fnd::Value keyValue_valueForKey(const QString &key);
    // Stores the value (nil removes it); true when something changed.
    virtual bool keyValue_setValue(const fnd::Value &value, const QString &key);

    void keyValue_resetCell(kit::TableViewCell *cell, const fnd::Value &item);
    void keyValue_didSelectSwitch(LCAdaptionControl_Switch *sw);
    void keyValue_didSelectRowAtIndexPath(const kit::IndexPath &path, const fnd::Value &item);
    void lcKeyValueEditConDelegateChange(LCKeyValueEditConBase *editor) override;

    bool useAlertWhenEditValue() const { return m_useAlertWhenEditValue; }
    void setUseAlertWhenEditValue(bool v) { m_useAlertWhenEditValue = v; }
    QColor valueColor() const { return m_valueColor; }
    void setValueColor(const QColor &c) { m_valueColor = c; }
    QColor placeHolderColor() const { return m_placeHolderColor; }
    void setPlaceHolderColor(const QColor &c) { m_placeHolderColor = c; }
    fnd::Dict dicKeyValue() const { return m_dicKeyValue; }
    void setDicKeyValue(const fnd::Dict &d) { m_dicKeyValue = d; }
    fnd::Dict dicKeyInfo() const { return m_dicKeyInfo; }
    void setDicKeyInfo(const fnd::Dict &d) { m_dicKeyInfo = d; }

protected:
    void viewDidLoad() override;
    // Lets a list set up the value editor of a key before it is shown.
    virtual void keyValue_prepareEditor(LCKeyValueEditConBase *editor, const QString &key);

private:
    void showChoiceSheet(const kit::IndexPath &path, const QString &key, const fnd::Value &info,
                         const fnd::Value &current);
    void showTextAlert(const kit::IndexPath &path, const QString &key, const fnd::Value &info,
                       const fnd::Value &current);
    void openEditor(const kit::IndexPath &path, const QString &key, const fnd::Value &info);
    void reloadRow(const kit::IndexPath &path);

    bool m_useAlertWhenEditValue = false;
    QColor m_valueColor;
    QColor m_placeHolderColor;
    fnd::Dict m_dicKeyValue;
    fnd::Dict m_dicKeyInfo;
};

class LCKeyValueListBaseStyle1 : public LCKeyValueListBase
{
    Q_OBJECT

public:
    static LCKeyValueListBaseStyle1 *create()
    {
        return ui::createScreen<LCKeyValueListBaseStyle1>();
    }

    int numberOfSectionsInTableView(kit::TableView *) override;
    int tableViewNumberOfRowsInSection(kit::TableView *, int section) override;
    QString tableViewTitleForHeaderInSection(kit::TableView *, int section) override;
    QString tableViewTitleForFooterInSection(kit::TableView *, int section) override;
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                       const kit::IndexPath &path) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                          const kit::IndexPath &path) override;

    // The row item at a path: a key (text) or an action row (dictionary); nil outside.
    fnd::Value itemAt(const kit::IndexPath &path);

protected:
    void viewDidLoad() override;
};
