#pragma once
// The three backup screens: the cloud copy of the bookshelf ("bookName", "author"), of the
// book sources (type emoji and name) and of the reading history (name (author), how long
// ago), each with its restore.
//
// Main thread only.

#include "shelf/backup/CloudItemListVC.h"

// What restoring one cloud entry did.
enum class Restored {
    Added,
    Updated,
    // The local entry is at least as new: nothing changed.
    LocalNewer,
    // Not an entry of this list (no book key, not a dictionary).
    Invalid
};

class CloudBookShelfVC : public CloudItemListVC
{
    Q_OBJECT

public:
    static CloudBookShelfVC *create() { return ui::createScreen<CloudBookShelfVC>(); }

    // Puts the cloud book on the shelf: a shelved book only takes a later reading record;
    // a new one comes with the sources the store knows (and its local text source), into its
    // group, made again when missing. The book's group key is given back when asked for.
    Restored recoveryBook(const fnd::Value &cloudBook, QString *backGroupKey = nullptr);
    void onRecoveryEvent(std::optional<kit::IndexPath> path) override;

protected:
    void viewDidLoad() override;
    void configureCell(kit::TableViewCell *cell, const fnd::Value &item) override;
};

class CloudBookSourceVC : public CloudItemListVC
{
    Q_OBJECT

public:
    static CloudBookSourceVC *create() { return ui::createScreen<CloudBookSourceVC>(); }
    void onRecoveryEvent(std::optional<kit::IndexPath> path) override;

protected:
    void viewDidLoad() override;
    void configureCell(kit::TableViewCell *cell, const fnd::Value &item) override;
};

class CloudReadHistoryVC : public CloudItemListVC
{
    Q_OBJECT

public:
    static CloudReadHistoryVC *create() { return ui::createScreen<CloudReadHistoryVC>(); }
    double timeStamp() const { return m_timeStamp; }
    // Takes the cloud row unless the local row of the book is at least as new.
    Restored recoveryHistory(const fnd::Value &entry);
    void onRecoveryEvent(std::optional<kit::IndexPath> path) override;

protected:
    void viewDidLoad() override;
    void configureCell(kit::TableViewCell *cell, const fnd::Value &item) override;

private:
    double m_timeStamp = 0;
};
