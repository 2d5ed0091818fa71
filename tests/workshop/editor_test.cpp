/*
 * Tests the source editor from its static rules to the screens it opens and the file it writes.
 * The tables for sourceSaveRefusal and markUsable need no window. EditorTest opens an editor on a
 * deep copy of a model, changes it through the rows or keyValue_setValue, saves by call, by button
 * or by the back question, and compares the outcome with the store, often a reopened one. Edits
 * stay in the editing model until a save succeeds. The console and the editor meet in a shared
 * cache of search results, which the fixture clears before each test.
 */
#include "workshop_fixture.h"

#include "screen_text.h"

#include "core/toolbox/LCCommonTool.h"
#include "engine/script/LCJSTool.h"
#include "platform/foundation/json.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/lists/table_view_cell.h"
#include "platform/kit/controls/text_input.h"
#include "storage/records/LCRecordGroupManagerV3.h"
#include "ui/bases/AppHost.h"
#include "ui/keyvalue/LCKeyValueEditConBase.h"
#include "workshop/console/ConfigJSNetTestCon.h"
#include "workshop/console/LCJSLogListVC.h"
#include "workshop/editor/ConfigGroupModelCon.h"
#include "workshop/editor/ConfigSourceModelConBase.h"
#include "workshop/editor/LPNetModelCon.h"
#include "workshop/editor/LPNetModelConJS.h"
#include "workshop/editor/RequestTestHook.h"
#include "workshop/editor/SourceSaveCheck.h"

#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Counts the times a file is put in place whole: atomic writes either rename a temporary
// file onto the name or, for a new file, link an unnamed one there.
class WriteCounter
{
public:
    // Watches the directory and not the file, because the file may not exist yet and a rename onto
    // its name is reported by the directory. Events from before the construction are not seen, so
    // the counter must be made after the test's setup writes and before the save it is to count.
    explicit WriteCounter(const QString &path) : m_name(QFileInfo(path).fileName().toUtf8())
    {
        // inotify can only watch a directory that exists, which need not hold before the first
        // save.
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Non-blocking, so that read() fails once the queue is empty and count() returns instead
        // of waiting for another event.
        m_fd = inotify_init1(IN_NONBLOCK);
        // The rename arrives as IN_MOVED_TO and the link as IN_CREATE. Writing into a file that is
        // already there raises neither.
        inotify_add_watch(m_fd, QFileInfo(path).absolutePath().toUtf8().constData(),
                          IN_MOVED_TO | IN_CREATE);
    }
    ~WriteCounter() { close(m_fd); }
    // Takes the waiting events off the queue and returns the total since construction, not since
    // the last call: a test that saves twice expects 1 and then 2.
    int count()
    {
        // The buffer is read as inotify_event records and must be aligned for them. read() hands
        // over whole events only and fails if the buffer cannot hold the next one; 8192 bytes are
        // ample for an event with the longest file name.
        alignas(inotify_event) char buffer[8192];
        for (ssize_t n; (n = read(m_fd, buffer, sizeof buffer)) > 0;) {
            // Events differ in length: each is the fixed header followed by event->len bytes of
            // name, so the step has to add both.
            for (char *p = buffer; p < buffer + n;) {
                auto *event = reinterpret_cast<inotify_event *>(p);
                // An event with a len of 0 has no name to read. Other files in the directory, such
                // as a temporary file before its rename, raise events too and are passed over by
                // name.
                if (event->len && m_name == event->name) ++m_count;
                p += sizeof(inotify_event) + event->len;
            }
        }
        return m_count;
    }

private:
    QByteArray m_name;
    int m_fd = -1;
    int m_count = 0;
};

// Collects the engine's responses so that a test can wait until there is one. It is handed to the
// engine by address and must therefore live until the reply has come.
class Replies : public LPNetWorkDelegate
{
public:
    void lpNetWorkDelegateQueryFinish(const fnd::Value &response, const fnd::Dict &,
                                      const fnd::Dict &) override
    {
        responses.append(response);
    }
    fnd::Array responses;
};

// Notes the book and the source name in place of opening a reader. The book is kept without a deep
// copy, so a test can ask whether it is the very dictionary on the shelf.
class ReaderHost : public ui::AppHost
{
public:
    void openReader(fnd::Dict book, const QString &sourceName, const fnd::Value &) override
    {
        opened.append(fnd::Dict{{"book", book}, {"sourceName", sourceName}});
    }
    fnd::Value activeAudioBook() const override { return {}; }
    void clearActiveAudioReader() override {}
    void showAudioMiniBar(bool) override {}
    void startAutoBackups() override {}
    fnd::Array opened;
};

QStringList texts(const fnd::Value &list, const char *key)
{
    QStringList out;
    for (const fnd::Value &item : list.array())
        out.append(item[key].toString());
    return out;
}

} // namespace

TEST(SourceSaveCheck, RefusalsFollowTheNameTheStoreHolds)
{
    // The last name has brackets, which a new name may not contain. It is stored here to show that
    // a source keeping its name is not held to the character rule again.
    const fnd::Dict models{{"旧站", fnd::Dict{{"sourceName", "旧站"}}},
                           {"别站", fnd::Dict{{"sourceName", "别站"}}},
                           {"旧站(备用)", fnd::Dict{{"sourceName", "旧站(备用)"}}}};
    const QString exists = "名称已存在，请重新修改";
    const QString illegal = "名称不能用标点符号和特殊字符";
    const QString capped = "权重不能大于:100\n如确实有需要，请联系开发者获取权限";
    struct Case
    {
        const char *what;
        QString name;
        fnd::Value weight;
        bool createNew;
        QString oldName;
        QString refusal;
    };
    // The cap is inclusive: 100 passes and 101 is refused, for a new source as for a rename, while
    // "旧站" under its unchanged name passes with 500. A stored name is refused unless it is the
    // source's own old name. An empty refusal means that the save may go on.
    const Case cases[] = {
        {"no name", "", 5, true, "", "名称、首页、权重不能为空"},
        {"no weight", "新站", fnd::Value(), true, "", "名称、首页、权重不能为空"},
        {"a slash would break the share file name", "新/站", 5, true, "", illegal},
        {"punctuation", "新站!", 5, true, "", illegal},
        {"a tab", "新\t站", 5, true, "", illegal},
        {"letters, digits and a space pass", "New 站 2", 5, true, "", QString()},
        {"a local prefix even when new", "localSource新", 5, true, "",
         "名称不能用dynSource/localSource"},
        {"a dynamic prefix", "dynSource1", 5, false, "旧站", "名称不能用dynSource/localSource"},
        {"a new source onto a stored name", "别站", 5, true, "", exists},
        {"a rename onto another source", "别站", 5, false, "旧站", exists},
        {"the unchanged name is not capped", "旧站", 500, false, "旧站", QString()},
        {"a stored name keeps its own characters", "旧站(备用)", 5, false, "旧站(备用)", QString()},
        {"a new source over the cap", "新站", 101, true, "", capped},
        {"a new source at the cap", "新站", 100, true, "", QString()},
        {"a rename over the cap", "新名", 101, false, "旧站", capped},
    };
    for (const Case &c : cases) {
        workshop::SourceSaveInput in{
            fnd::Dict{{"sourceName", c.name}, {"sourceUrl", "https://x.example"}}, c.oldName,
            c.createNew, models, 100};
        // The weight is set only when the case has one, so "no weight" tests a record without the
        // key and not one that holds nil.
        if (!c.weight.isNil()) in.working.dict().set("weight", c.weight);
        EXPECT_EQ(workshop::sourceSaveRefusal(in), c.refusal) << c.what;
    }
}

// The mark is the presence of "validConfig", whatever its value; an empty string counts.
// markUsable works both ways: it adds the mark to a configuration with working rules and takes it
// from one without, so some cases start in the opposite state.
TEST(RequestModelUsability, DomAndScriptMarks)
{
    struct Case
    {
        const char *what;
        bool dom;
        fnd::Dict config;
        bool usable;
    };
    const Case cases[] = {
        {"only a list rule", true, {{"list", "//li"}, {"validConfig", ""}}, true},
        {"empty rules lose the mark",
         true,
         {{"list", ""}, {"bookName", ""}, {"validConfig", ""}},
         false},
        {"paging alone is no rule", true, {{"nextPageUrl", "/p2"}}, false},
        {"script without a function name",
         false,
         {{"requestJavascript", "x"}, {"actionID", "searchBook"}, {"validConfig", ""}},
         false},
        {"request only: responses play no part",
         false,
         {{"requestJavascript", "x"}, {"requestFunction", "f"}, {"actionID", "searchBook"}},
         true},
    };
    for (const Case &c : cases) {
        // markUsable changes the dictionary it is given. The deep copy keeps those changes away
        // from the table's own entry.
        fnd::Dict config = fnd::Value(c.config).deepCopy().dict();
        if (c.dom)
            ConfigLPNetModelConDom::markUsable(config);
        else
            LPNetModelConJS::markUsable(config);
        EXPECT_EQ(config.contains("validConfig"), c.usable) << c.what;
    }
}

// The editors' rows come from bundled data: every row they list must have its key
// information, and every template and the script editor's keys must be there.
TEST_F(WorkshopTest, TheBundledEditorDataIsComplete)
{
    // Gathers the keys of all sections into one list. Items that are not text are passed over,
    // since only text items name a row's key.
    auto keysOf = [](const fnd::Value &sections) {
        QStringList keys;
        for (const fnd::Value &section : sections.array())
            for (const fnd::Value &item : section["items"].array())
                if (item.isText()) keys.append(item.text());
        return keys;
    };
    const fnd::Value sourceInfo = store->dicSourceModelKeyInfo();
    const QStringList sourceKeys = keysOf(store->dicSourceModelEditableKeys());
    ASSERT_FALSE(sourceKeys.isEmpty());
    // "password" and "help" are added by hand, so their titles are required even if the bundled
    // list does not name them.
    for (const QString &key : sourceKeys + QStringList{"password", "help"})
        EXPECT_TRUE(sourceInfo[key]["kv_title"].isText()) << key.toStdString();
    // Three tables have to agree on each of these keys: the source rows must list it, its
    // information must call it a dictionary, and it must have rule rows of its own, each with a
    // title.
    for (const QString &key :
         ConfigSourceModelConBase::actionKeys() + ConfigSourceModelConBase::groupKeys()) {
        EXPECT_TRUE(sourceKeys.contains(key)) << key.toStdString();
        EXPECT_EQ(sourceInfo[key]["kv_valueType"], fnd::Value("NSDictionary")) << key.toStdString();
        const QStringList ruleKeys = keysOf(store->dicDomModelEditableKeys(key));
        EXPECT_FALSE(ruleKeys.isEmpty()) << key.toStdString();
        for (const QString &rule : ruleKeys)
            EXPECT_TRUE(store->dicDomModelKeyInfo()[rule]["kv_title"].isText())
                << key.toStdString() << " " << rule.toStdString();
    }
    EXPECT_TRUE(sourceInfo["weight"]["kv_valueMax"].toInt() > 0);
    const std::pair<fnd::Value, const char *> templates[] = {
        {store->dicBaseModelTemplateDom(), "DOM"},  {store->dicBaseModelTemplateJS(), "JS"},
        {store->dicBookWorldTemplateDom(), "DOM"},  {store->dicBookWorldTemplateJS(), "JS"},
        {store->dicShudanListTemplateDom(), "DOM"}, {store->dicShudanListTemplateJS(), "JS"}};
    for (const auto &[made, parser] : templates) {
        // A base template is a whole source and names its parser inside "searchBook". The other
        // templates are single request configurations with the parser at the top.
        const fnd::Value config = made["searchBook"].isDict() ? made["searchBook"] : made;
        EXPECT_EQ(config["parserID"], fnd::Value(parser));
    }
    EXPECT_FALSE(store->dicBaseModelTemplateDom()["miniAppVersion"].isNothing());
    const fnd::Value scriptInfo = LPNetModelConJS::modelInfo();
    for (const char *key : {"requestFunction", "requestJavascript", "requestParamsEncode",
                            "moreKeys", "responseFunction", "responseJavascript",
                            "responseFormatType", "responseEncode", "testConfig", "testRegex"})
        EXPECT_TRUE(scriptInfo[key]["kv_title"].isText()) << key;
}

class EditorTest : public WorkshopTest
{
protected:
    void SetUp() override
    {
        WorkshopTest::SetUp();
        // Comes after the base SetUp, whose services it passes on. The fixture's own host goes in
        // here, which is how openWithReader ends up in host.opened.
        ui::UiServices::install({services.config.get(), services.settings.get(),
                                 services.device.get(), &actions, nullptr, &host});
        // The books offered for trying come from this cache in a shared instance. A leftover
        // search from another test would break the test that expects no book to be found.
        LCCommonTool::sharedInstance().clearCacheByType("cct_LPNetWorkTest", 0);
    }

    ConfigSourceModelConBase *openEditor(const fnd::Value &model, bool createNew)
    {
        editor = ConfigSourceModelConBase::create();
        // The editor works on a deep copy while the original stays the given record. With one
        // shared record, an edit would change both and they could no longer be told apart. The
        // models and the create mode are set before the screen is pushed.
        editor->setDicEditingModel(model.deepCopy());
        editor->setDicOriModel(model);
        editor->setIsCreateNew(createNew);
        nav = testsupport::showInWindow(window, new LCViewControllerBase);
        nav->pushViewController(editor, false);
        driver.waitForAnimations();
        return editor;
    }

    // Finds a row by its key, so the tests do not depend on row numbers in the bundled data. A key
    // that is not listed gives {-1, -1}.
    kit::IndexPath pathOf(const QString &key)
    {
        const fnd::Array sections = editor->arrBaseData().array();
        for (int s = 0; s < sections.size(); ++s) {
            const fnd::Array items = sections.at(s)["items"].array();
            for (int r = 0; r < items.size(); ++r)
                if (items.at(r) == fnd::Value(key)) return {s, r};
        }
        return {-1, -1};
    }

    // Taps the row of the key.
    kit::ViewController *selectRow(const QString &key)
    {
        const kit::IndexPath path = pathOf(key);
        editor->tableView()->scrollToRowAtIndexPath(path, kit::ScrollPosition::Middle, false);
        driver.waitForAnimations();
        kit::TableViewCell *cell = editor->tableView()->cellForRowAtIndexPath(path);
        if (!cell) return nullptr;
        driver.tap(cell);
        driver.waitForAnimations();
        // Returns whatever is on top after the tap, which is still the source editor if the row
        // opened nothing. Callers cast the result to the screen they expect, so a wrong screen
        // shows up as null.
        return nav->topViewController();
    }

    // Opens a row's editor from the list as a person does: the row swiped open, then "编辑".
    void openFromList(const QString &name)
    {
        // Cleared first, so that a name found in no section leaves null for the caller to catch,
        // and not the editor of an earlier pass.
        editor = nullptr;
        for (int section = 0; section < list->numberOfSectionsInTableView(nullptr); ++section) {
            // The loop variable hides the fixture's section() method, hence the this->.
            const qsizetype row = this->section(section).indexOf(name);
            if (row < 0) continue;
            swipeOpen(list->tableView(), {section, int(row)});
            tapButton("编辑");
            editor = qobject_cast<ConfigSourceModelConBase *>(nav->topViewController());
            return;
        }
    }

    // Types a value into the row's full-screen editor and leaves it.
    void typeInto(const QString &key, const QString &text, bool asCode)
    {
        auto *valueEditor = qobject_cast<LCKeyValueEditConBase *>(selectRow(key));
        ASSERT_NE(valueEditor, nullptr) << key.toStdString();
        // Code fields are not wrapped and plain text fields are, so the flag and the text view's
        // wrap mode must both agree with asCode.
        EXPECT_EQ(valueEditor->codeText(), asCode) << key.toStdString();
        EXPECT_EQ(valueEditor->textView()->editor()->lineWrapMode() == QPlainTextEdit::NoWrap,
                  asCode);
        valueEditor->textView()->setText(text);
        // Going back is part of the edit: tests look at the row and the model only after it.
        valueEditor->onBackEvent();
        driver.waitForAnimations();
    }

    QString detailOf(const QString &key)
    {
        const kit::IndexPath path = pathOf(key);
        editor->tableView()->scrollToRowAtIndexPath(path, kit::ScrollPosition::Middle, false);
        kit::TableViewCell *cell = editor->tableView()->cellForRowAtIndexPath(path);
        // A text of its own for a missing cell lets a failed comparison tell a row that is not
        // there from one with an empty value.
        return cell ? cell->detailTextLabel()->text() : QString("(no cell)");
    }

    ReaderHost host;
    ConfigSourceModelConBase *editor = nullptr;
};

TEST_F(EditorTest, ANewDomSourceFilledInOnTheEditorIsSavedOnceAndSearchesTheSite)
{
    testsupport::LoopbackServer site("search_three_books");
    ASSERT_TRUE(site.start());
    openEditor(store->dicBaseModelTemplateDom(), true);
    EXPECT_EQ(editor->title(), "新建站点");
    ASSERT_EQ(editor->arrBaseData().array().last()["title"], fnd::Value("已弃用"));
    EXPECT_EQ(editor->arrBaseData().array().last()["items"], fnd::Value(fnd::Array{"help"}));

    typeInto("sourceName", "环回书站", false);
    typeInto("sourceUrl", site.baseUrl(), true);
    EXPECT_EQ(detailOf("searchBook"), "未配置");

    auto *rules = qobject_cast<ConfigLPNetModelConDom *>(selectRow("searchBook"));
    ASSERT_NE(rules, nullptr);
    // The rules screen already has the home page typed a moment ago, although nothing has been
    // saved yet.
    EXPECT_EQ(rules->dicModel().value("host"), fnd::Value(site.baseUrl()));
    const std::pair<const char *, const char *> filled[] = {
        {"requestInfo", "/search.html?q=%@keyWord&page=%@pageIndex"},
        {"list", "//div[@class='book']"},
        {"bookName", "//h3/a/text()"},
        {"author", "//p[@class='author']/span/text()"},
        {"detailUrl", "//h3/a/@href"}};
    // keyValue_setValue takes the value first and the key second, the reverse of Dict::set and of
    // the pairs in this table.
    for (const auto &[key, rule] : filled)
        rules->keyValue_setValue(QString::fromUtf8(rule), key);
    rules->keyValue_setValue("html", "responseFormatType");
    rules->onBackEvent();
    driver.waitForAnimations();
    ASSERT_EQ(nav->topViewController(), editor);
    EXPECT_EQ(detailOf("searchBook"), "已配置");

    WriteCounter writes(storePath());
    // 99 is the save that stays on the screen. It ends the create mode and leaves the editing and
    // original models equal, which is what allows the last step of this test to go back without a
    // question.
    editor->saveSourceModelByType(99);
    EXPECT_EQ(writes.count(), 1);
    EXPECT_TRUE(driver.hudTexts().contains("已保存"));
    EXPECT_FALSE(editor->isCreateNew());
    EXPECT_EQ(editor->dicEditingModel(), editor->dicOriModel());

    const fnd::Value stored = reopenedStore()->dicModelList().value("环回书站");
    ASSERT_TRUE(stored.isDict());
    // A usable action carries the home page; the others carry none.
    EXPECT_EQ(stored["searchBook"]["host"], fnd::Value(site.baseUrl()));
    EXPECT_FALSE(stored["chapterList"].dict().contains("host"));
    EXPECT_TRUE(LCJSTool::sharedInstance().debug());
    EXPECT_EQ(stored["miniAppVersion"], fnd::Value("2.56.0"));
    EXPECT_FALSE(stored["lastModifyTime"].toString().isEmpty());
    // The store's record is its own: a later edit on the screen does not reach it.
    const fnd::Value desc = editor->dicEditingModel()["desc"];
    editor->dicEditingModel().dict().set("desc", "改");
    EXPECT_EQ(store->dicModelList().value("环回书站")["desc"], desc);
    // Put back, or the editor would count as changed and the back step at the end would ask its
    // question.
    editor->dicEditingModel().dict().set("desc", desc);

    Replies replies;
    // Runs the stored configuration and not the one on the screen, so the saved record has to be
    // complete enough to search by itself.
    engine->queryConfig(
        store->dicModelList().value("环回书站")["searchBook"].dict(),
        fnd::Dict{{"callback_target", LPNetWorkDelegate::targetValue(&replies)},
                  {"parserParams", fnd::Dict{{"keyWord", "星"}, {"pageIndex", 1}}}});
    ASSERT_TRUE(testsupport::waitUntil([&] { return !replies.responses.isEmpty(); }, 20000));
    EXPECT_EQ(texts(replies.responses.at(0)["list"], "bookName"),
              (QStringList{"星辰之主", "长河落日", "山海行记"}));

    // The search rules' test button opens the console on the saved source's search; its
    // result is what the editor then offers to try in the reader.
    rules = qobject_cast<ConfigLPNetModelConDom *>(selectRow("searchBook"));
    ASSERT_NE(rules, nullptr);
    rules->openLPNetTestCon();
    driver.waitForAnimations();
    auto *console = qobject_cast<ConfigJSNetTestCon *>(nav->topViewController());
    ASSERT_NE(console, nullptr);
    console->onStartEventNoCache();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !console->isRunning(); }, 20000));
    for (const char *name : {"星辰之主", "长河落日", "山海行记"})
        EXPECT_TRUE(console->tvResponseProcess()->text().contains(name)) << name;
    // Returns past the rules screen straight to the editor. The console's result stays available
    // in the shared cache after the console has gone.
    nav->popToViewController(editor, false);
    driver.waitForAnimations();
    editor->openWithReader(1);
    ASSERT_NE(driver.topAlert(), nullptr);
    // The second of three books is chosen, so an editor that simply took the first would be
    // noticed.
    driver.answerAlert("长河落日");
    ASSERT_EQ(host.opened.size(), 1);
    EXPECT_EQ(host.opened.at(0)["book"]["bookName"], fnd::Value("长河落日"));
    EXPECT_EQ(host.opened.at(0)["sourceName"], fnd::Value("环回书站"));

    // Saved and unchanged: back closes without a question.
    editor->onBackEvent();
    driver.waitForAnimations();
    EXPECT_EQ(driver.topAlert(), nullptr);
    EXPECT_NE(nav->topViewController(), editor);
}

TEST_F(EditorTest, RefusedSavesStoreNothingAndTheBackQuestionSavesOnRequest)
{
    // The weight is far over the store's cap of 9999, but the cap does not apply to an unchanged
    // name. The same record is therefore refused as a rename and accepted under its own name.
    fnd::Dict heavy = source("重站", "text", "https://heavy.example", true, 50000);
    add(fnd::Dict{{"重站", heavy}, {"别站", source("别站", "text", "https://other.example")}});
    openEditor(store->dicModelList().value("重站"), false);
    EXPECT_EQ(editor->title(), "重站");
    // Made after the two sources were stored, so their writes are not counted.
    WriteCounter writes(storePath());

    // The weight would be refused for this rename as well, yet the alert speaks of the name: the
    // name is checked before the weight.
    editor->keyValue_setValue("别站", "sourceName");
    editor->saveSourceModelByType(99);
    ASSERT_NE(driver.topAlert(), nullptr);
    EXPECT_EQ(driver.topAlert()->message(), "名称已存在，请重新修改");
    driver.answerAlert("确定");

    // A free name passes the first check. Now the weight counts, and 50000 is over 9999.
    editor->keyValue_setValue("新重站", "sourceName");
    editor->saveSourceModelByType(99);
    ASSERT_NE(driver.topAlert(), nullptr);
    EXPECT_EQ(driver.topAlert()->message(),
              "权重不能大于:9999\n如确实有需要，请联系开发者获取权限");
    driver.answerAlert("确定");
    EXPECT_EQ(writes.count(), 0);
    EXPECT_TRUE(store->dicModelList().contains("重站"));

    // Under its own name the heavy source saves; the back question's "继续编辑" keeps the
    // screen and "保存修改" saves and closes.
    editor->keyValue_setValue("重站", "sourceName");
    editor->keyValue_setValue("改过", "desc");
    editor->onBackEvent();
    ASSERT_NE(driver.topAlert(), nullptr);
    EXPECT_EQ(driver.topAlert()->title(), "修改提示");
    driver.answerAlert("继续编辑");
    driver.waitForAnimations();
    EXPECT_EQ(nav->topViewController(), editor);
    EXPECT_EQ(writes.count(), 0);
    // Keeping on editing has not used up the question: the change is still unsaved, so going back
    // asks again.
    editor->onBackEvent();
    driver.answerAlert("保存修改");
    driver.waitForAnimations();
    EXPECT_EQ(writes.count(), 1);
    EXPECT_NE(nav->topViewController(), editor);
    EXPECT_EQ(store->dicModelList().value("重站")["desc"], fnd::Value("改过"));
    EXPECT_EQ(store->dicModelList().value("重站")["weight"], fnd::Value(50000));
}

// A file may store a source under a key other than its record's "sourceName": here "别名"
// holds a record named "真站", next to the user's own "真站". Edited and saved in each of the
// four ways, it never replaces the user's "真站": a save under the record's name is refused,
// and a save under its key replaces "别名" alone (type 2 takes only "别名" off the books).
TEST_F(EditorTest, AnEntryStoredUnderAnotherNameSavesOnlyOverItself)
{
    workshop::registerScreens(); // the real editor behind the list's "编辑"
    const fnd::Dict imported = source("真站", "text", "https://imported.example");
    fnd::Dict own = source("真站", "text", "https://own.example");
    own.set("desc", "我的");
    struct Case
    {
        // Used for the failure trace and the expected outcome only. The save itself is made
        // through the button that the answer names.
        int type;
        const char *answer; // the back question's button; none: the "保存" button
    };
    const Case cases[] = {
        {0, "继续编辑"}, {1, "保存修改"}, {2, "保存并删除书架书本此站点"}, {99, nullptr}};
    for (const Case &c : cases) {
        // All passes run the same lines, so a failure message needs the type to show which pass it
        // came from.
        SCOPED_TRACE(c.type);
        // Every pass starts from the same two records; setting a name to nil takes it out of the
        // store.
        for (const QString &name : store->dicModelList().keys())
            store->setModel(name, fnd::Value());
        // Deep copies go into the store because imported and own serve as expected values below
        // and must not change with it.
        store->setModel("别名", imported.deepCopy());
        store->setModel("真站", own.deepCopy());
        store->save();
        // A book on the shelf knows both sources.
        if (shelf->getBooksByGroupKey().isEmpty()) {
            fnd::Dict book{{"bookName", "书"}, {"author", "作者"}};
            books.addSuccessSource("真站", fnd::Dict{{"detailUrl", "/own"}}, book);
            ASSERT_TRUE(shelf->addBook(book, {}));
        }
        // Joined anew in every pass: type 2 takes "别名" off the book, and the pass after it expects
        // to find it there again.
        books.addSuccessSource("别名", fnd::Dict{{"detailUrl", "/imported"}},
                               shelf->getBooksByGroupKey().at(0).dict());

        showList();
        openFromList("别名");
        ASSERT_NE(editor, nullptr);
        // The title is the name the store holds the entry by. The record's sourceName still says
        // "真站", which is why the first save below runs into the user's own source.
        EXPECT_EQ(editor->title(), "别名");
        // Goes the case's way once: either the button, or back and then the answer. Back brings up
        // its question only for a changed source, so an edit has to come first.
        auto save = [&] {
            if (!c.answer) {
                tapButton("保存");
                return;
            }
            driver.tap(editor->navigationItem()->leftBarButtonItems().front()->view());
            driver.waitForAnimations();
            ASSERT_NE(driver.topAlert(), nullptr);
            driver.answerAlert(c.answer);
            driver.waitForAnimations();
        };
        typeInto("desc", "改过", false);
        save();
        // Looked up after the back question was answered, so an alert here is a new one. With
        // "继续编辑" no save was tried and there is nothing to refuse.
        kit::AlertController *refusal = driver.topAlert();
        EXPECT_EQ(refusal != nullptr, c.type != 0) << "the refusal";
        if (refusal) {
            EXPECT_EQ(refusal->message(), "名称已存在，请重新修改");
            driver.answerAlert("确定");
        }
        fnd::Dict reread = reopenedStore()->dicModelList();
        EXPECT_EQ(reread.value("真站"), fnd::Value(own));
        // Read again, a record kept under another key than its name takes the key's name.
        fnd::Dict namedAfterKey = imported.deepCopy();
        namedAfterKey.set("sourceName", "别名");
        EXPECT_EQ(reread.value("别名"), fnd::Value(namedAfterKey));
        ASSERT_EQ(nav->topViewController(), editor);

        // Under the name it is stored by, it saves over itself and nothing else.
        typeInto("sourceName", "别名", false);
        save();
        driver.waitForAnimations();
        EXPECT_EQ(driver.topAlert(), nullptr);
        reread = reopenedStore()->dicModelList();
        EXPECT_EQ(reread.value("真站"), fnd::Value(own));
        EXPECT_EQ(reread.size(), 2);
        const fnd::Value saved = reread.value("别名");
        // The imported record has no desc. It is still missing after "继续编辑", which saves nothing,
        // and holds the new text after the other three.
        EXPECT_EQ(saved["desc"], fnd::Value(c.type == 0 ? fnd::Value() : fnd::Value("改过")));
        EXPECT_EQ(saved["sourceUrl"], fnd::Value("https://imported.example"));
        // "继续编辑" and the "保存" button keep the editor open; the two saves from the back question
        // close it.
        EXPECT_EQ(nav->topViewController() == editor, c.type == 0 || c.type == 99);
        const QStringList onBook = shelf->getBooksByGroupKey().at(0)["_sourceIL"].dict().keys();
        EXPECT_TRUE(onBook.contains("真站"));
        EXPECT_EQ(onBook.contains("别名"), c.type != 2);
        leaveList();
        editor = nullptr;
    }
}

// The editor saves and stays from its "保存" button and from Ctrl+S, before any question.
TEST_F(EditorTest, TheSaveButtonAndCtrlSSaveAndStay)
{
    add(fnd::Dict{{"存站", source("存站", "text", "https://save.example")}});
    openEditor(store->dicModelList().value("存站"), false);
    WriteCounter writes(storePath());
    struct Case
    {
        const char *how;
        std::function<void()> save;
    };
    const Case cases[] = {
        {"the button", [&] { tapButton("保存"); }},
        {"Ctrl+S", [&] { driver.pressKey(Qt::Key_S, Qt::ControlModifier); }},
    };
    // Counts the passes and is also the expected number of writes, as WriteCounter adds up: 1
    // after the button, 2 after Ctrl+S. It also makes each pass's text different, so the reread
    // value must come from this pass's save.
    int saves = 0;
    for (const Case &c : cases) {
        const QString desc = QStringLiteral("第%1次").arg(++saves);
        typeInto("desc", desc, false);
        c.save();
        driver.waitForAnimations();
        EXPECT_EQ(writes.count(), saves) << c.how;
        EXPECT_TRUE(driver.hudTexts().contains("已保存")) << c.how;
        // Hidden so that the next pass cannot take this message for its own.
        driver.hideHuds();
        EXPECT_EQ(reopenedStore()->dicModelList().value("存站")["desc"], fnd::Value(desc)) << c.how;
        EXPECT_EQ(nav->topViewController(), editor) << c.how;
    }
    // Saved: back closes without a question.
    driver.tap(editor->navigationItem()->leftBarButtonItems().front()->view());
    driver.waitForAnimations();
    EXPECT_EQ(driver.topAlert(), nullptr);
    EXPECT_NE(nav->topViewController(), editor);
}

// The back question speaks of the shelf's books only for a source they can hold.
TEST_F(EditorTest, TheBackQuestionFitsTheSource)
{
    add(fnd::Dict{{"旧站", source("旧站", "text", "https://old.example")}});
    struct Case
    {
        const char *what;
        fnd::Value model;
        bool createNew;
        QString message;
        QStringList buttons;
    };
    const Case cases[] = {
        {"a new source",
         store->dicBaseModelTemplateDom(),
         true,
         "新建的站点还没有保存",
         {"不保存", "继续编辑", "保存修改"}},
        {"a stored source",
         store->dicModelList().value("旧站"),
         false,
         "如果修改了详情页地址（detailUrl），建议将此站点从书架书本中删除，重新添加",
         {"不保存", "继续编辑", "保存修改", "保存并删除书架书本此站点"}},
    };
    for (const Case &c : cases) {
        openEditor(c.model, c.createNew);
        // An unchanged stored source would close without a question, so an edit has to come before
        // the tap on back.
        typeInto("desc", "改", false);
        driver.tap(editor->navigationItem()->leftBarButtonItems().front()->view());
        driver.waitForAnimations();
        kit::AlertController *question = driver.topAlert();
        ASSERT_NE(question, nullptr) << c.what;
        EXPECT_EQ(question->title(), "修改提示") << c.what;
        EXPECT_EQ(question->message(), c.message) << c.what;
        QStringList buttons;
        for (kit::AlertAction *action : question->actions())
            buttons.append(action->title());
        EXPECT_EQ(buttons, c.buttons) << c.what;
        // Answering clears the alert away, so the next case finds only its own question.
        driver.answerAlert("不保存");
        driver.waitForAnimations();
    }
}

// The script log is a tap away from the editor, which keeps logging on.
TEST_F(EditorTest, TheEditorOpensTheScriptLog)
{
    add(fnd::Dict{{"日志站", source("日志站", "text", "https://log.example")}});
    openEditor(store->dicModelList().value("日志站"), false);
    // Logged after the editor was opened, since the editor is what keeps logging on. The row's
    // text is the second argument of log, as the last expectation shows.
    LCJSTool::sharedInstance().log(fnd::Value("第一条"), fnd::Value("规则"));
    tapButton("日志");
    auto *log = qobject_cast<LCJSLogListVC *>(nav->topViewController());
    ASSERT_NE(log, nullptr);
    ASSERT_EQ(log->tableView()->numberOfRowsInSection(0), 1);
    EXPECT_EQ(log->tableView()->cellForRowAtIndexPath({0, 0})->textLabel()->text(), "规则");
}

TEST_F(EditorTest, ARenameReplacesTheOldName)
{
    add(fnd::Dict{{"旧名", source("旧名", "text", "https://a.example")}});
    openEditor(store->dicModelList().value("旧名"), false);
    // A rename must move the whole record: the old key has to be gone, and the address has to be
    // found under the new one.
    editor->keyValue_setValue("新名", "sourceName");
    editor->saveSourceModelByType(99);
    const fnd::Dict reread = reopenedStore()->dicModelList();
    EXPECT_FALSE(reread.contains("旧名"));
    EXPECT_EQ(reread.value("新名")["sourceUrl"], fnd::Value("https://a.example"));
}

TEST_F(EditorTest, MovingTheFirstModelBelowTheThirdRenumbersTheGroup)
{
    fnd::Dict model = source("分类站", "text", "https://c.example");
    fnd::Dict group;
    // The size is read before the entry is added, so the indexes run from 0 for "玄幻" to 3 for
    // "科幻". The group's order is kept in these numbers.
    for (const char *name : {"玄幻", "都市", "历史", "科幻"})
        group.set(name, fnd::Dict{{"actionID", "bookWorld"},
                                  {"parserID", "DOM"},
                                  {"_sIndex", qint64(group.size())}});
    model.set("bookWorld", group);
    model.set("searchBook", fnd::Dict{{"actionID", "searchBook"}, {"parserID", "DOM"}});
    add(fnd::Dict{{"分类站", model}});
    openEditor(store->dicModelList().value("分类站"), false);
    EXPECT_EQ(detailOf("bookWorld"), "已配置");

    auto *list = qobject_cast<ConfigGroupModelCon *>(selectRow("bookWorld"));
    ASSERT_NE(list, nullptr);
    // The list is put into its editing state first, as the rows are dragged by their grips.
    list->onEditEvent();
    driver.waitForAnimations();
    EXPECT_TRUE(driver.saveScreenshot(screenshotPath("request_models_list.png")));
    // The first row dragged by its grip to the third place.
    kit::TableViewCell *first = list->tableView()->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(first, nullptr);
    // The grip is taken 23 in from the row's right edge and half-way down, and converted from the
    // cell's coordinates for the drag.
    const double rowHeight = list->tableView()->rectForRowAtIndexPath({0, 0}).height();
    const QPointF grip =
        first->convertPoint(QPointF(first->frame().width() - 23, rowHeight / 2), nullptr);
    // Two row heights carry the first row to the third place; the two rows it passes each move up
    // by one.
    driver.drag(grip, grip + QPointF(0, 2 * rowHeight), 10);
    driver.waitForAnimations();
    EXPECT_EQ(list->arrBaseData(), fnd::Value(fnd::Array{"都市", "历史", "玄幻", "科幻"}));
    nav->popViewController(false);
    driver.waitForAnimations();

    const fnd::Value edited = editor->dicEditingModel()["bookWorld"];
    EXPECT_EQ(ConfigGroupModelCon::sortedNames(edited.dict()),
              (QStringList{"都市", "历史", "玄幻", "科幻"}));
    // "都市" goes from 1 to 0, "历史" from 2 to 1 and "玄幻" from 0 to 2, while "科幻" keeps 3. The
    // numbers stay without gaps or duplicates.
    for (const auto &[name, index] : {std::pair{"都市", 0}, {"历史", 1}, {"玄幻", 2}, {"科幻", 3}})
        EXPECT_EQ(edited[name]["_sIndex"], fnd::Value(qint64(index))) << name;
    // Nothing reaches the store before the editor saves.
    EXPECT_EQ(store->dicModelList().value("分类站")["bookWorld"]["玄幻"]["_sIndex"],
              fnd::Value(qint64(0)));
}

TEST_F(EditorTest, AddingAndCopyingGroupEntries)
{
    fnd::Dict model = source("书单站", "text", "https://d.example");
    model.set("shudanList", fnd::Dict{{"热门", fnd::Dict{{"actionID", "shudanList"},
                                                         {"parserID", "DOM"},
                                                         {"list", "//li"}}}});
    model.set("searchBook", fnd::Dict{{"actionID", "searchBook"}, {"parserID", "DOM"}});
    add(fnd::Dict{{"书单站", model}});
    openEditor(store->dicModelList().value("书单站"), false);
    auto *list = qobject_cast<ConfigGroupModelCon *>(selectRow("shudanList"));
    ASSERT_NE(list, nullptr);

    // The argument is the row to copy, here "热门"; -1, further down, asks for an entry that is not
    // a copy.
    list->onAddEvent(0);
    ASSERT_NE(driver.topAlert(), nullptr);
    EXPECT_EQ(driver.topAlert()->message(), "创建副本:热门");
    kit::TextField *field = driver.topAlert()->textFields().front();
    field->setText("热门");
    EXPECT_FALSE(list->textFieldShouldReturn(field)); // an existing name changes nothing
    // The spaces around the name are dropped: the copy is found under "热门二".
    field->setText(" 热门二 ");
    EXPECT_TRUE(list->textFieldShouldReturn(field));
    driver.waitForAnimations();
    EXPECT_EQ(list->dicModels().value("热门二")["list"], fnd::Value("//li"));
    EXPECT_EQ(nav->topViewController(), list); // a copy opens no editor

    list->onAddEvent(-1);
    field = driver.topAlert()->textFields().front();
    field->setText("新榜");
    EXPECT_TRUE(list->textFieldShouldReturn(field));
    driver.waitForAnimations();
    EXPECT_EQ(list->dicModels().value("新榜")["actionID"], fnd::Value("shudanList"));
    // The editor of a new entry opens only after a delay, so the clock has to be moved on before
    // it is looked for.
    driver.advanceClock(0.6);
    driver.waitForAnimations();
    auto *opened = qobject_cast<ConfigLPNetModelConDom *>(nav->topViewController());
    ASSERT_NE(opened, nullptr);
    // same() asks for the identical dictionary, not an equal one: what is edited on the opened
    // screen is the group's own entry and needs no copying back.
    EXPECT_TRUE(fnd::Value(opened->dicModel()).same(list->dicModels().value("新榜")));
    EXPECT_EQ(opened->dicModel().value("host"), fnd::Value("https://d.example"));
}

TEST_F(EditorTest, CopyingTheSearchRulesKeepsTheEntrysOwnKeys)
{
    fnd::Dict model = source("拷贝站", "text", "https://e.example");
    model.set("searchBook", fnd::Dict{{"actionID", "searchBook"},
                                      {"parserID", "DOM"},
                                      {"list", "//div"},
                                      {"bookName", "//h3"}});
    model.set("bookDetail", fnd::Dict{{"actionID", "bookDetail"},
                                      {"parserID", "DOM"},
                                      {"cover", "//img/@src"},
                                      {"nextPageUrl", "/n"},
                                      {"success", "ok"}});
    add(fnd::Dict{{"拷贝站", model}});
    openEditor(store->dicModelList().value("拷贝站"), false);
    auto *rules = qobject_cast<ConfigLPNetModelConDom *>(selectRow("bookDetail"));
    ASSERT_NE(rules, nullptr);
    EXPECT_TRUE(rules->forbidTitleHeadIndent());
    rules->copyRuleFromSearch();
    ASSERT_NE(driver.topAlert(), nullptr);
    EXPECT_EQ(driver.topAlert()->title(), "拷贝规则");
    driver.answerAlert("拷贝");
    // "list" and "bookName" now come from the search. "cover" is gone because the search has no
    // such rule, while "nextPageUrl" and "success" are kept as the entry's own.
    const fnd::Dict config = rules->dicModel();
    EXPECT_EQ(config.value("list"), fnd::Value("//div"));
    EXPECT_EQ(config.value("bookName"), fnd::Value("//h3"));
    EXPECT_FALSE(config.contains("cover"));
    EXPECT_EQ(config.value("nextPageUrl"), fnd::Value("/n"));
    EXPECT_EQ(config.value("success"), fnd::Value("ok"));
    EXPECT_TRUE(fnd::Value(config).same(editor->dicEditingModel()["bookDetail"]));

    // The test button hands the opener the configuration and the source being edited.
    fnd::Value testedConfig, testedSource;
    // The opener is kept outside this test, while the lambda refers to the test's local variables.
    // It is therefore set back to an empty one right after the call, before they go out of scope.
    workshop::setRequestTestOpener(
        [&](kit::ViewController *, const fnd::Value &source, fnd::Dict config) {
            testedSource = source;
            testedConfig = config;
        });
    rules->openLPNetTestCon();
    workshop::setRequestTestOpener({});
    EXPECT_TRUE(testedConfig.same(config));
    EXPECT_TRUE(testedSource.same(editor->dicEditingModel()));

    // Saving from the rules screen goes through the editor's checks.
    editor->dicEditingModel().dict().set("sourceName", "");
    rules->onSaveEvent();
    ASSERT_NE(driver.topAlert(), nullptr);
    EXPECT_EQ(driver.topAlert()->message(), "名称、首页、权重不能为空");
}

TEST_F(EditorTest, TryingTheSourceJoinsItToTheShelvedBook)
{
    fnd::Dict model = source("试站", "text", "https://try.example");
    add(fnd::Dict{{"试站", model}, {"老站", source("老站", "text", "https://old.example")}});
    // The shelved book: its own group, a pin, another source and a reading record.
    fnd::Dict shelved{{"bookName", "星辰之主"},
                      {"author", "青山"},
                      {"toTop", "3"},
                      {"_useSName", "老站"},
                      {"_sourceIL", fnd::Dict{{"老站", fnd::Dict{{"detailUrl", "/old/1"}}}}},
                      {"_lRecord", fnd::Dict{{"cpIndex", 7}}}};
    // The group is made before the book is added to it. Finding the book in "g2" at the end shows
    // that trying a source did not move it.
    shelf->bookShelf().addGroupByGroupKey("g2", "我的书架");
    ASSERT_TRUE(shelf->addBook(shelved, "g2"));
    // Takes the place of a search run in the console. Name and author are those of the shelved
    // book, and only the address is new, so the found book can be matched with the one on the
    // shelf.
    LCCommonTool::sharedInstance().setCache(
        fnd::Dict{{"list", fnd::Array{fnd::Dict{{"bookName", "星辰之主"},
                                                {"author", "青山"},
                                                {"detailUrl", "/book/101/"}}}}},
        "cct_LPNetWorkTest", "searchBook");

    openEditor(store->dicModelList().value("试站"), false);
    editor->openWithReader(1);
    ASSERT_NE(driver.topAlert(), nullptr);
    EXPECT_EQ(driver.topAlert()->title(), "选择资源");
    driver.answerAlert("星辰之主");

    ASSERT_EQ(host.opened.size(), 1);
    EXPECT_EQ(host.opened.at(0)["sourceName"], fnd::Value("试站"));
    const fnd::Value opened = host.opened.at(0)["book"];
    // The reader must get the shelved dictionary itself. A copy, or the bare search result, would
    // leave it working on a book apart from the shelf.
    EXPECT_TRUE(opened.same(shelved));
    QString group;
    const fnd::Value onShelf =
        shelf->getBookByBookKey(services.app->getBookKey(shelved).toString(), &group);
    EXPECT_TRUE(onShelf.same(shelved));
    EXPECT_EQ(group, "g2");
    // The pin, the reading record and the old source must survive the join. "试站" is added beside
    // "老站" with the address that the search found.
    EXPECT_EQ(shelved.value("toTop"), fnd::Value("3"));
    EXPECT_EQ(shelved.value("_lRecord")["cpIndex"], fnd::Value(7));
    EXPECT_EQ(shelved.value("_sourceIL").dict().keys(), (QStringList{"老站", "试站"}));
    EXPECT_EQ(shelved.value("_sourceIL")["试站"]["detailUrl"], fnd::Value("/book/101/"));
}

TEST_F(EditorTest, TryingNeedsASavedSourceAndAFoundBook)
{
    add(fnd::Dict{{"试站", source("试站", "text", "https://try.example")}});
    openEditor(store->dicModelList().value("试站"), false);
    editor->openWithReader(1);
    EXPECT_TRUE(driver.hudTexts().contains("找不到可用资源/请在搜索或分类中生成资源"));
    driver.hideHuds();
    // With an unsaved change the message is about saving, though there is still no found book
    // either.
    editor->keyValue_setValue("改", "desc");
    editor->openWithReader(1);
    EXPECT_TRUE(driver.hudTexts().contains("请先保存当前项目"));
    EXPECT_TRUE(host.opened.isEmpty());
}

TEST_F(EditorTest, Screenshots)
{
    fnd::Dict model = store->dicBaseModelTemplateDom().dict();
    model.set("sourceName", "截图书站");
    model.set("sourceUrl", "https://www.example-novels.com");
    model.set("weight", 30);
    model.set("desc", "一个用于截图的站点");
    // value() gives access to the nested dictionary that the model holds, so set() changes the
    // model without storing the part again.
    model.value("searchBook").dict().set("list", "//div[@class='book']");
    model.value("searchBook")
        .dict()
        .set("requestInfo",
             "/search.html?q=%@keyWord&page=%@pageIndex&sort=latest&channel=novel"
             "&client=desktop@js:result.replace('page=1', 'page=' + params.pageIndex)");
    // Even an empty string marks the search as usable, and the row reads "已配置" further down.
    model.value("searchBook").dict().set("validConfig", "");
    model.value("bookWorld").dict().set("玄幻", fnd::Dict{{"actionID", "bookWorld"}});
    add(fnd::Dict{{"截图书站", model}});
    openEditor(store->dicModelList().value("截图书站"), false);
    // The source's name on the bar, its save and log buttons, its values in the rows.
    QStringList shown = screentext::shownTexts(window.get());
    for (const char *text :
         {"截图书站", "保存", "日志", "一个用于截图的站点", "https://www.example-novels.com"})
        EXPECT_TRUE(shown.contains(text)) << text;
    EXPECT_EQ(screentext::unreadableTexts(window.get()), "");
    EXPECT_TRUE(driver.saveScreenshot(screenshotPath("source_editor.png")));
    EXPECT_EQ(detailOf("searchBook"), "已配置");
    // The last section, scrolled into view: its title in Chinese.
    editor->tableView()->scrollToRowAtIndexPath(pathOf("help"), kit::ScrollPosition::Bottom, false);
    driver.waitForAnimations();
    shown = screentext::shownTexts(window.get());
    EXPECT_TRUE(shown.contains("已弃用"));
    EXPECT_EQ(screentext::unreadableTexts(window.get()), "");
    EXPECT_TRUE(driver.saveScreenshot(screenshotPath("source_editor_end.png")));

    auto *rules = qobject_cast<ConfigLPNetModelConDom *>(selectRow("searchBook"));
    ASSERT_NE(rules, nullptr);
    EXPECT_NE(shownButton("保存"), nullptr);
    EXPECT_EQ(screentext::unreadableTexts(window.get()), "");
    EXPECT_TRUE(driver.saveScreenshot(screenshotPath("dom_request_editor.png")));
    kit::TableViewCell *first = rules->tableView()->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(first, nullptr);
    driver.tap(first);
    driver.waitForAnimations();
    auto *rule = qobject_cast<LCKeyValueEditConBase *>(nav->topViewController());
    ASSERT_NE(rule, nullptr);
    // The expected text is looked up through the first item of the first section, so the check
    // follows whatever rule the bundled data puts there.
    EXPECT_EQ(
        rule->textView()->text(),
        rules->dicModel().value(rules->arrBaseData().at(0)["items"].at(0).toString()).toString());
    EXPECT_EQ(screentext::unreadableTexts(window.get()), "");
    EXPECT_TRUE(driver.saveScreenshot(screenshotPath("rule_text_editor.png")));
}

TEST_F(EditorTest, TheScriptEditorListsItsSectionsAndMarksOnBack)
{
    fnd::Dict model = store->dicBaseModelTemplateJS().dict();
    model.set("sourceName", "脚本站");
    model.set("sourceUrl", "https://js.example");
    add(fnd::Dict{{"脚本站", model}});
    openEditor(store->dicModelList().value("脚本站"), false);
    auto *script = qobject_cast<ConfigLPNetModelConJS *>(selectRow("searchBook"));
    ASSERT_NE(script, nullptr);
    QStringList titles;
    for (const fnd::Value &section : script->arrBaseData().array())
        titles.append(section["title"].toString());
    EXPECT_EQ(titles, (QStringList{"请求配置", "响应配置", "测试"}));
    script->keyValue_setValue("search", "requestFunction");
    script->keyValue_setValue("function search(c, p) { return '/s?q=' + p.keyWord; }",
                              "requestJavascript");
    // The mark is looked for only after going back. A function name and a script for the request
    // are enough for it; the response settings were left as the template has them.
    script->onBackEvent();
    driver.waitForAnimations();
    EXPECT_TRUE(editor->dicEditingModel()["searchBook"].dict().contains("validConfig"));
    EXPECT_EQ(detailOf("searchBook"), "已配置");
}

// The list has no control of its own for a new source: the bundled configuration's bar item
// of the list offers it, calling the list's newModel: by name.
TEST_F(WorkshopTest, TheListsNewItemOpensTheEditorOnATemplate)
{
    const fnd::Value bundled = LCCommonTool::sharedInstance().loadBundleFileClassNameCache(
        "dir_res/plist_localConfig.plist", "NSMutableDictionary", false);
    const fnd::Value item = bundled["rmd_rt_ConfigSourceModelListCon"];
    EXPECT_EQ(item["cf_title"], fnd::Value("新建"));
    showList();
    ASSERT_TRUE(actions.openQuorvelConfigOutSide(item, list));
    ASSERT_NE(driver.topAlert(), nullptr);
    // The answer decides the template: "脚本站点" leads to one whose search names "JS" as its parser.
    driver.answerAlert("脚本站点");
    driver.waitForAnimations();
    ASSERT_EQ(EditorStandIn::opened().size(), 1);
    EXPECT_TRUE(EditorStandIn::opened().front()->isCreateNew());
    EXPECT_EQ(EditorStandIn::opened().front()->dicOriModel()["searchBook"]["parserID"],
              fnd::Value("JS"));
}
