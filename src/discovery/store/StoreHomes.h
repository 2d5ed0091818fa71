#pragma once
// The three store homes on BookStoreBaseCon:
// - BookWorldHomeCon, the categories ("bookWorld"): one book list per usable category of
//   the source, ordered by the categories' "_sIndex" when the first one has it, else by
//   title; "搜索" searches the source alone.
// - ShudanHomeCon, the book lists ("shudanList"): one "ShudanListCon" per usable entry, by
//   title; "搜索" opens the book-list search of the source, enabled only when the source
//   has usable "searchShudan" rules. The book-list screens are reached by class name.
// - ShequHomeCon, the review square ("shupingHome"): one review list of the source's square.
//
// Main thread only.

#include "discovery/store/BookStoreBaseCon.h"

class BookWorldHomeCon : public BookStoreBaseCon
{
    Q_OBJECT

public:
    static BookWorldHomeCon *create() { return ui::createScreen<BookWorldHomeCon>(); }
    void onSearchBtnEvent() override;
    // The tab titles of a "bookWorld" entry in their order (usable or not).
    static QStringList orderedTitles(const fnd::Dict &entry);

protected:
    void viewDidLoad() override;
    void createCons(std::vector<kit::ViewController *> &cons, QStringList &titles,
                    const QString &sourceName) override;
};

class ShudanHomeCon : public BookStoreBaseCon
{
    Q_OBJECT

public:
    static ShudanHomeCon *create() { return ui::createScreen<ShudanHomeCon>(); }
    void onSearchBtnEvent() override;

protected:
    void viewDidLoad() override;
    void createCons(std::vector<kit::ViewController *> &cons, QStringList &titles,
                    const QString &sourceName) override;
};

class ShequHomeCon : public BookStoreBaseCon
{
    Q_OBJECT

public:
    static ShequHomeCon *create() { return ui::createScreen<ShequHomeCon>(); }

protected:
    void viewDidLoad() override;
    void createCons(std::vector<kit::ViewController *> &cons, QStringList &titles,
                    const QString &sourceName) override;
};
