#pragma once
// The bookshelf's settings ("dir_res/plist_settingBookShelf.plist"): update check, order,
// trial reading, opening the last book; and clearImageAndAudio, which empties the image,
// audio, page and chapter caches. Local books' text, covers, bookmarks and content filters
// are the user's own and stay.
//
// Main thread only; the files are deleted on the global queue.

#include "ui/keyvalue/LCSettingVCBase.h"

class BookSettingVC : public LCSettingVCBase
{
    Q_OBJECT

public:
    static BookSettingVC *create() { return ui::createScreen<BookSettingVC>(); }

    Q_INVOKABLE void clearImageAndAudio();
    bool isClearing() const { return m_clearing; }

protected:
    void viewDidLoad() override;

private:
    bool m_clearing = false;
};
