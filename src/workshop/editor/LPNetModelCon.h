#pragma once
// The request-model editors: one action's request configuration as a key-value list,
// edited in place inside the source editor's working copy (or a group of it). Leaving by
// the back button sets or clears the usability mark "validConfig"; nothing is stored here,
// the source editor stores the whole source.
//
// LPNetModelCon is the common part (section texts from the configuration, the back button);
// ConfigLPNetModelConDom edits rule-based configurations: the rule keys of the action, a
// save button that stores the source through the source editor below it, copying the search
// action's rules, and the test console.
//
// Main thread only.

#include "ui/keyvalue/LCKeyValueListBase.h"

class LPNetModelCon : public LCKeyValueListBaseStyle1
{
    Q_OBJECT

public:
    static LPNetModelCon *create() { return ui::createScreen<LPNetModelCon>(); }
    // The editor of a configuration: the DOM one for rule-based sources, else the script one.
    static LPNetModelCon *editorFor(const fnd::Dict &config, const QString &title, bool dom);

    fnd::Dict dicModel() const { return m_model; }
    void setDicModel(const fnd::Dict &model) { m_model = model; }

    virtual void onBackEvent() {}
    // Opens the request test console on this configuration.
    Q_INVOKABLE virtual void openLPNetTestCon();

    QString tableViewTitleForHeaderInSection(kit::TableView *table, int section) override;
    QString tableViewTitleForFooterInSection(kit::TableView *table, int section) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                          const kit::IndexPath &path) override;

protected:
    void viewDidLoad() override;
    // Rule texts are edited as code.
    void keyValue_prepareEditor(LCKeyValueEditConBase *editor, const QString &key) override;
    void close();

private:
    QString sectionText(int section, bool header);

    fnd::Dict m_model;
};

class ConfigLPNetModelConDom : public LPNetModelCon
{
    Q_OBJECT

public:
    static ConfigLPNetModelConDom *create() { return ui::createScreen<ConfigLPNetModelConDom>(); }

    // "validConfig" when one of the rule keys that make a DOM configuration usable holds text.
    static void markUsable(fnd::Dict config);

    void onBackEvent() override;
    Q_INVOKABLE void onSaveEvent();
    Q_INVOKABLE void copyRuleFromSearch();
    bool forbidTitleHeadIndent() const { return m_forbidTitleHeadIndent; }

    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                       const kit::IndexPath &path) override;

protected:
    void viewDidLoad() override;

private:
    bool m_forbidTitleHeadIndent = false;
};
