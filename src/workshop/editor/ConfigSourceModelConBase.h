#pragma once
// The book-source editor: one source's fields as a key-value list (rows and sections from the
// store's key information), the request-model editors of its actions, the checks and the
// save, and a way to try the saved source on a book an earlier test search found.
//
// The screen edits a deep copy of the source (dicEditingModel); the request-model editors
// change the configurations inside that copy in place. Nothing reaches the store until a
// save, which commits the whole source through the store (setModel: workers see the old or
// the new record, never a half-edited one) and writes the store file once. Script logging is
// on while the editor lives.
//
// Main thread only.

#include "engine/records/QueryRecords.h"
#include "ui/keyvalue/LCKeyValueListBase.h"

namespace workshop {
class ScreenKeys;
}

class ConfigSourceModelConBase : public LCKeyValueListBaseStyle1, public LPNetWorkDelegate
{
    Q_OBJECT
    Q_PROPERTY(fnd::Value dicEditingModel READ dicEditingModel WRITE setDicEditingModel)
    Q_PROPERTY(fnd::Value dicOriModel READ dicOriModel WRITE setDicOriModel)
    Q_PROPERTY(bool isCreateNew READ isCreateNew WRITE setIsCreateNew)
    Q_PROPERTY(QString storeKey READ storeKey WRITE setStoreKey)

public:
    static ConfigSourceModelConBase *create()
    {
        return ui::createScreen<ConfigSourceModelConBase>();
    }
    ~ConfigSourceModelConBase() override;

    // The actions whose value is one request configuration, in the order they are refreshed.
    static const QStringList &actionKeys();
    // The actions whose value is a group of named configurations.
    static const QStringList &groupKeys();
    // The first source editor on the stack the controller is in, or nullptr.
    static ConfigSourceModelConBase *firstOnStack(kit::ViewController *from);
    // A usable configuration gets the source's "sourceUrl" as "host" and its "httpHeaders";
    // any other loses both (as does a usable one whose source lacks the value).
    static void applyHostAndHeaders(fnd::Dict config, const fnd::Value &host,
                                    const fnd::Value &headers, bool usable);

    fnd::Value dicEditingModel() const { return m_editing; }
    void setDicEditingModel(const fnd::Value &model) { m_editing = model; }
    fnd::Value dicOriModel() const { return m_original; }
    void setDicOriModel(const fnd::Value &model) { m_original = model; }
    bool isCreateNew() const { return m_createNew; }
    void setIsCreateNew(bool createNew) { m_createNew = createNew; }
    // The name the store holds the source under, which a file may have set apart from the
    // record's own "sourceName". A save replaces this entry and no other; without it, the
    // stored copy's "sourceName" stands for it.
    QString storeKey() const { return m_storeKey; }
    void setStoreKey(const QString &key) { m_storeKey = key; }
    // The store key of the source as opened or last saved (empty for a new source).
    QString storedName() const;
    // The source whose cookie partition, caches and files the screen's test runs use: the
    // stored name, else (a new source) the name being edited.
    QString runSourceName() const;

    // 0 nothing; 1 save and close; 2 save, drop the source from the shelf's books, close;
    // 99 save and stay (the "保存" button and Ctrl+S).
    Q_INVOKABLE void saveSourceModelByType(int type);
    // Opens the script log the rules wrote while the editor is open.
    void openScriptLog();
    void resetHostAndHttpHeaders();
    // Mode 1 opens a found book in the reader with this source; any other mode loads the
    // book's chapter list and first chapter and shows the chapter's address.
    Q_INVOKABLE void openWithReader(int mode);
    Q_INVOKABLE void onBackEvent();

    void lpNetWorkDelegateQueryFinish(const fnd::Value &response, const fnd::Dict &config,
                                      const fnd::Dict &userInfo) override;

    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                       const kit::IndexPath &path) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                          const kit::IndexPath &path) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void keyValue_prepareEditor(LCKeyValueEditConBase *editor, const QString &key) override;

private:
    void save();
    // The page at url in the in-app browser, in the cookie partition of the test runs.
    void openSourcePage(const QString &url);
    void close();
    void tryBook(int mode, const fnd::Value &entry);

    fnd::Value m_editing;
    fnd::Value m_original;
    bool m_createNew = false;
    QString m_storeKey;
    bool m_loaded = false;
    workshop::ScreenKeys *m_keys = nullptr;
};
