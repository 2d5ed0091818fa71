#pragma once
// The screen on which the user picks the read-aloud voice: the desktop's voices and the
// configured web voices in groups, the current one checked. A configured row may be an action
// item, which runs instead of being chosen. When web voices take personal keys, "自定义key"
// edits them. Presented by the speak bar; it closes itself after a choice. Main thread only.

#include "platform/foundation/value.h"
#include "ui/bases/LCTableViewControllerBase.h"

class LCSpeakManager;
namespace kit {
class AlertController;
}

class LCSpeakVoiceList : public LCTableViewControllerBase_Group
{
    Q_OBJECT
public:
    // Longer key values are not kept: such a key is cleared.
    static constexpr qsizetype kMaxKeyLength = 128;

    // A list for the manager (nullptr: the shared one).
    static LCSpeakVoiceList *create(LCSpeakManager *manager = nullptr);

    int numberOfSectionsInTableView(kit::TableView *) override;
    int tableViewNumberOfRowsInSection(kit::TableView *, int section) override;
    QString tableViewTitleForHeaderInSection(kit::TableView *, int section) override;
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *,
                                                       const kit::IndexPath &path) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView *, const kit::IndexPath &path) override;

    void onBarBtnEvent();
    // The keys in the order the alert shows them (localized comparison).
    QStringList sortedKeys();
    // "确定": stores the fields' texts, in the order of sortedKeys().
    void saveKeys(const QStringList &texts);
    // Where the current voice stands; nullopt when it is not listed.
    std::optional<kit::IndexPath> currentVoicePath();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    fnd::Value item(const kit::IndexPath &path);
    bool isCurrent(const fnd::Value &item);

    LCSpeakManager *m_manager = nullptr;
};
