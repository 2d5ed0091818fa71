// The content filter screen over the record store's real files and the real engine: the
// dialog, replacing and editing records, the 30-record limit, and what leaving installs.

#include "platform/foundation/notification_center.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/controls/text_input.h"
#include "readerui/tools/TextReadFilterVC.h"
#include "storage/records/LCRecordManagerV2.h"
#include "tools_fixture.h"

using namespace Qt::StringLiterals;
using readerui::TextReadFilterVC;

// Each test pushes the screen, works its dialog through the driver, and then compares three views
// of the same records: the screen's rows, the plist in the book's folder, and the chapter text the
// engine returns.
class FilterTest : public ToolsTest
{
protected:
    // The values are set on the screen before it is pushed, because a keyWord makes it open its
    // dialog as it appears. An empty word leaves keyWord unset, and the list comes up without a
    // dialog.
    TextReadFilterVC *openFilter(const fnd::Dict &book, const QString &word = {})
    {
        bookKey = services->app->getBookKey(book).toString();
        auto *screen = TextReadFilterVC::create();
        kit::Registry::setValue(screen, QStringLiteral("bookKey"), bookKey);
        if (!word.isEmpty()) kit::Registry::setValue(screen, QStringLiteral("keyWord"), word);
        push(screen);
        return screen;
    }
    // Fills the open dialog and answers "确定".
    void answer(const QString &text, const QString &replacement)
    {
        // Field 0 is the text to find and field 1 its replacement. The ASSERTs return only from
        // this helper, so a missing dialog marks the test failed while the caller runs on.
        kit::AlertController *alert = driver.topAlert();
        ASSERT_NE(alert, nullptr);
        alert->textFields().at(0)->setText(text);
        alert->textFields().at(1)->setText(replacement);
        ASSERT_TRUE(driver.answerAlert(u"确定"_s));
        driver.waitForAnimations();
        // Records are listed newest first: each answer a second after the last.
        clock.advance(1);
    }
    // Keeps the order of the rows, so the checks cover the sorting as well as the contents.
    QStringList keys(TextReadFilterVC *screen) const
    {
        QStringList out;
        for (const fnd::Value &r : screen->arrBaseData().array())
            out << r[kRecordKeyKey].toString();
        return out;
    }
    // The folder is asked of the screen, so a test that needs the file after leaving takes the
    // path before pop().
    QString filePath(TextReadFilterVC *screen) const
    {
        return screen->bookDir() + QStringLiteral("/bookFilter.plist");
    }
    // The chapter text the engine gives the reader now.
    QString chapterText(const fnd::Dict &book, int index)
    {
        struct Catch : LPNetWorkDelegate
        {
            void lpNetWorkDelegateQueryFinish(const fnd::Value &r, const fnd::Dict &,
                                              const fnd::Dict &) override
            {
                // The reply may be a dictionary with the text under "content" or the bare text
                // itself.
                text = r.isDict() ? r[QStringLiteral("content")].toString() : r.toString();
                done = true;
            }
            QString text;
            bool done = false;
        } target;
        engine->queryCpFileByBook(book, catalog.at(index), index, fnd::Dict(),
                                  LPNetWorkDelegate::targetValue(&target), 0);
        // The text arrives through the delegate, so it is read only once done is set.
        EXPECT_TRUE(waitFor([&] { return target.done; }));
        return target.text;
    }
    QString bookKey;
};

TEST_F(FilterTest, RecordsAreAddedReplacedAndEditedAndLeavingInstallsThem)
{
    const fnd::Dict book =
        localBook({u"广告：本站域名\n正文一"_s, u"广告：本站域名\n正文二，错字"_s});
    int resets = 0;
    QObject observer;
    fnd::NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("dNotifyName_ReadView_ResetContent"), &observer,
        [&](const fnd::Notification &) { ++resets; });

    TextReadFilterVC *screen = openFilter(book);
    EXPECT_EQ(screen->title(), u"内容过滤"_s);
    screen->onAddEvent(fnd::Value());
    // The spaces around the text are trimmed before it is stored, as the keys below show. The
    // empty replacement makes this record delete its text.
    answer(u"  广告：本站域名 "_s, QString());
    screen->onAddEvent(fnd::Value());
    answer(u"错字"_s, u"别字"_s);
    EXPECT_EQ(keys(screen), (QStringList{u"错字"_s, u"广告：本站域名"_s}));
    // An empty text is refused.
    screen->onAddEvent(fnd::Value());
    // Two spaces trim to nothing, so the record is refused even though a replacement is given.
    answer(u"  "_s, u"x"_s);
    ASSERT_NE(hud(), nullptr);
    EXPECT_EQ(hud()->labelText(), u"无内容"_s);

    // Editing a record's text replaces it: still two records.
    screen->tableViewDidSelectRowAtIndexPath(screen->tableView(), kit::IndexPath{0, 0});
    ASSERT_NE(driver.topAlert(), nullptr);
    EXPECT_EQ(driver.topAlert()->textFields().at(0)->text(), u"错字"_s);
    EXPECT_EQ(driver.topAlert()->textFields().at(1)->text(), u"别字"_s);
    answer(u"，错字"_s, u"正字"_s);
    // The record is keyed by its text, so the edit must drop the old key 错字 as well as add the new
    // one.
    EXPECT_EQ(keys(screen), (QStringList{u"，错字"_s, u"广告：本站域名"_s}));
    EXPECT_TRUE(screen->changed());
    ASSERT_TRUE(driver.saveScreenshot(screenshotPath(QStringLiteral("filter_list.png"))));

    // Nothing is installed until the screen goes away; then once.
    EXPECT_EQ(chapterText(book, 1), u"广告：本站域名\n正文二，错字"_s);
    const QString path = filePath(screen);
    pop();
    // Two additions and one edit lead to a single notification, posted on leaving.
    EXPECT_EQ(resets, 1);
    // The first line is deleted but its line break stays, and "，错字" becomes "正字", which leaves
    // "\n正文二正字".
    EXPECT_EQ(chapterText(book, 1), u"\n正文二正字"_s);
    // The store may still be writing the file after pop(), so it is read only when the writes are
    // done.
    services->records->waitForWrites();
    const fnd::Value saved = fnd::plist::readFile(path);
    ASSERT_TRUE(saved.isDict());
    EXPECT_EQ(saved.dict().size(), 2);

    // Opening with a filtered text fills the dialog with its replacement at once.
    TextReadFilterVC *again = openFilter(book, u" ，错字 "_s);
    ASSERT_NE(driver.topAlert(), nullptr);
    EXPECT_EQ(driver.topAlert()->textFields().at(0)->text(), u"，错字"_s);
    EXPECT_EQ(driver.topAlert()->textFields().at(1)->text(), u"正字"_s);
    answer(u"，错字"_s, u"好字"_s);
    const fnd::Value record = services->records->getRecordByFileName(u"bookFilter.plist"_s,
                                                                     u"，错字"_s, again->bookDir());
    // The same text was saved twice, by the earlier edit and by this answer, so its one record
    // counts 2.
    EXPECT_EQ(record[kRecordKeyCount].toInt(), 2);
    EXPECT_EQ(keys(again).first(), u"，错字"_s);

    // Deleting every record and leaving removes the file and the book's filter.
    again->deleteRow(0);
    // Row 0 again: the second record moved up when the first was deleted.
    again->deleteRow(0);
    EXPECT_TRUE(keys(again).isEmpty());
    pop();
    services->records->waitForWrites();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(chapterText(book, 1), u"广告：本站域名\n正文二，错字"_s);
    EXPECT_EQ(resets, 2);
}

TEST_F(FilterTest, ThirtyRecordsBlockNewTextsButNotEdits)
{
    const fnd::Dict book = localBook({u"正文"_s});
    TextReadFilterVC *screen = openFilter(book);
    // The one-second steps fix the order: 词29 ends up in row 0 and 词0 in row 29.
    for (int i = 0; i < TextReadFilterVC::kMaxRecords; ++i) {
        screen->commitRecord(QStringLiteral("词%1").arg(i), QString(), QString());
        clock.advance(1);
    }
    ASSERT_EQ(keys(screen).size(), 30);
    screen->onAddEvent(fnd::Value());
    answer(u"新词"_s, QString());
    ASSERT_NE(hud(), nullptr);
    EXPECT_EQ(hud()->labelText(), u"不能再加了"_s);
    EXPECT_EQ(hud()->detailsText(), u"为安全与性能考虑，限制30条记录，请删除一些旧的"_s);
    EXPECT_FALSE(keys(screen).contains(u"新词"_s));
    // An existing record can still be changed, its replacement or its text.
    screen->onAddEvent(screen->arrBaseData().at(5));
    answer(u"改过的词"_s, u"替"_s);
    EXPECT_EQ(keys(screen).size(), 30);
    EXPECT_EQ(keys(screen).first(), u"改过的词"_s);
    clock.advance(1);
    // 词0 is the oldest record but still exists, so at the limit it is updated and moves from the
    // last row to the first.
    screen->commitRecord(u"词0"_s, u"零"_s, QString());
    EXPECT_EQ(keys(screen).first(), u"词0"_s);
    EXPECT_EQ(keys(screen).size(), 30);
    pop();
}
