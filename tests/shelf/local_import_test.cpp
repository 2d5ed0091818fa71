// Local text import: the chapter split, the import screen over real files and the real
// shelf, the engine reading the imported book, and what is deleted (only the inbox copy).

#include "shelf_fixture.h"

#include "engine/records/QueryRecords.h"
#include "platform/foundation/files.h"
#include "platform/foundation/inbox.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/plist.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/alerts/hud.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "shelf/local/LocalTextImport.h"
#include "shelf/local/LocalTextImportVC.h"
#include "support/screen_window.h"

#include <QFile>
#include <QUuid>

#include <functional>

#include <iconv.h>

using fnd::Dict;
using fnd::Value;
using shelf::LocalChapter;

namespace {

QByteArray encodeAs(const char *encoding, const QString &text)
{
    QByteArray in = text.toUtf8();
    QByteArray out(in.size() * 4 + 16, '\0');
    iconv_t cd = iconv_open(encoding, "UTF-8");
    char *src = in.data();
    char *dst = out.data();
    size_t inLeft = size_t(in.size()), outLeft = size_t(out.size());
    const size_t r = iconv(cd, &src, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    EXPECT_NE(r, size_t(-1)) << encoding;
    out.resize(out.size() - qsizetype(outLeft));
    return out;
}

QStringList titles(const std::vector<LocalChapter> &chapters)
{
    QStringList list;
    for (const LocalChapter &c : chapters)
        list.append(c.title);
    return list;
}

QList<qsizetype> lengths(const std::vector<LocalChapter> &chapters)
{
    QList<qsizetype> list;
    for (const LocalChapter &c : chapters)
        list.append(c.titlesub.size());
    return list;
}

const QString kNovel = QStringLiteral("楔子：很久以前。\n"
                                      "第一章 初入江湖\n少年站在山门前。\n"
                                      "　　第二章 山中岁月\n他说起第三章里的故事，却没有讲完。\n"
                                      "第三章 出山\n　　师父说过，武功的真谛在于心境。\n");

class LocalImportTest : public ShelfTest
{
protected:
    // A file handed over from outside the app (never deleted).
    QString outsideFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = services.root() + QStringLiteral("/outside/") + name;
        EXPECT_TRUE(fnd::files::writeAtomically(path, bytes));
        return path;
    }
    // The app's own copy in its inbox.
    QString inboxFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = fnd::paths::file(
            fnd::paths::Caches,
            QStringLiteral("Inbox/") + QUuid::createUuid().toString(QUuid::Id128) + u'/' + name);
        EXPECT_TRUE(fnd::files::writeAtomically(path, bytes));
        return path;
    }

    LocalTextImportVC *openImport(const QString &path)
    {
        nav = testsupport::showInWindow(window, new kit::ViewController);
        LocalTextImportVC *vc = LocalTextImportVC::create();
        vc->setFilePath(path);
        nav->pushViewController(vc, false);
        driver.waitForAnimations();
        EXPECT_TRUE(testsupport::waitUntil([vc] { return !vc->isLoading(); }));
        return vc;
    }
    void importAs(LocalTextImportVC *vc, const QString &author)
    {
        vc->arrBaseData().at(1).dict().set("kv_value", author);
        vc->onAddBookEvent();
        // A stored book closes the screen, which may be gone by the time it is looked at.
        EXPECT_TRUE(testsupport::waitUntil(
            [screen = QPointer(vc)] { return !screen || !screen->isStoring(); }));
        driver.waitForAnimations();
    }
    QString bookDir(const QString &key)
    {
        return services.app->getBookDirByBookKey(key).toString();
    }
};

class ChapterReader final : public LPNetWorkDelegate
{
public:
    void lpNetWorkDelegateQueryFinish(const Value &response, const Dict &, const Dict &) override
    {
        replies.append(response);
    }
    fnd::Array replies;
};

} // namespace

TEST(LocalTextSplit, HeadingsSlicesAndTheirEdges)
{
    // A preface and three headings (one indented); "第三章" inside a sentence is no heading.
    const auto novel = shelf::splitLocalText(kNovel);
    ASSERT_TRUE(novel);
    EXPECT_EQ(titles(*novel),
              QStringList({"序", "第一章 初入江湖", "第二章 山中岁月", "第三章 出山"}));
    EXPECT_EQ((*novel)[0].titlesub, QStringLiteral("楔子：很久以前。"));
    EXPECT_EQ((*novel)[2].titlesub, QStringLiteral("他说起第三章里的故事，却没有讲完。"));

    // A heading right after a heading has no content.
    const auto empty = shelf::splitLocalText(u"第1章 甲\n第2章 乙\n第3回 丙\n正文"_qs);
    ASSERT_TRUE(empty);
    EXPECT_EQ((*empty)[0].titlesub, QStringLiteral("无内容"));
    EXPECT_EQ((*empty)[2].titlesub, QStringLiteral("正文"));

    // Two headings are not enough: slices from 1, the headings ignored.
    const auto two = shelf::splitLocalText(u"第一章 甲\n正文\n第二章 乙\n正文"_qs);
    ASSERT_TRUE(two);
    EXPECT_EQ(titles(*two), QStringList({"第1章"}));

    struct Case
    {
        const char *name;
        QString text;
        QList<qsizetype> lengths;
    };
    QString broken(10000, u'字');
    broken[3500] = u'\n';
    QString pairs;
    for (int i = 0; i < 2000; ++i)
        pairs += QStringLiteral("𠮷");
    pairs.prepend(u'a'); // the 3000th unit is the first half of a pair
    const Case cases[] = {
        {"7000 units, no line break", QString(7000, u'字'), {3000, 3000, 1000}},
        {"a line break at 3500", broken, {3500, 2999, 3000, 500}},
        {"never inside a surrogate pair", pairs, {2999, 1002}},
    };
    for (const Case &c : cases) {
        const auto slices = shelf::splitLocalText(c.text);
        ASSERT_TRUE(slices) << c.name;
        EXPECT_EQ(lengths(*slices), c.lengths) << c.name;
        EXPECT_EQ(slices->front().title, QStringLiteral("第1章")) << c.name;
    }
    EXPECT_FALSE(shelf::splitLocalText(u" \n\t　\n"_qs));
}

TEST_F(LocalImportTest, Gb18030NovelImportsAsFourChaptersTheEngineServes)
{
    const QString path = outsideFile(QStringLiteral("江湖.txt"), encodeAs("GB18030", kNovel));
    LocalTextImportVC *vc = openImport(path);
    ASSERT_TRUE(vc->arrCpInfo());
    EXPECT_EQ(vc->title(), QStringLiteral("导入:江湖.txt"));
    EXPECT_EQ(vc->arrBaseData().at(0)["kv_value"], Value("江湖"));
    importAs(vc, QStringLiteral("无名"));

    EXPECT_TRUE(QFile::exists(path)) << "a file from outside is never deleted";
    const Value book = shelf->getBookByBookKey(QStringLiteral("江湖_无名"));
    ASSERT_TRUE(book.isDict());
    EXPECT_EQ(book["_useSName"], Value("localSourceText"));
    // The shelf names the real last chapter before the book is ever opened.
    EXPECT_EQ(book["_sourceIL"]["localSourceText"]["lastChapterTitle"], Value("第三章 出山"));
    const Value catalogue = fnd::plist::readFile(bookDir("江湖_无名") + "/localSourceText");
    ASSERT_EQ(catalogue["list"].array().size(), 4);
    EXPECT_EQ(catalogue["list"].at(2),
              Value(Dict{{"url", "localSourceText2"}, {"title", "第二章 山中岁月"}}));
    EXPECT_EQ(QDir(bookDir("江湖_无名")).entryList({"*.import"}, QDir::Files), QStringList());
    // The shelf file on disk holds the book (saved at once).
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return fnd::files::readAll(shelfFile()).contains("localSourceText"); }));

    ChapterReader reader;
    const Value cpInfo = catalogue["list"].at(2);
    EXPECT_EQ(engine->queryCpFileByBook(book.dict(), cpInfo, 2, Dict(),
                                        LPNetWorkDelegate::targetValue(&reader), 0),
              QString());
    ASSERT_TRUE(testsupport::waitUntil([&] { return reader.replies.size() == 1; }));
    EXPECT_EQ(reader.replies.at(0), Value("他说起第三章里的故事，却没有讲完。"));
}

TEST_F(LocalImportTest, EachEncodingGivesItsText)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QString chapter1;
    };
    const QString big5Text = QStringLiteral("第一章 初入江湖\n少年站在山門前，望著遠方的群山。\n"
                                            "第二章 下山\n師父說過，武功的真諦在於心境。\n"
                                            "第三章 歸來\n心中充滿了對未來的嚮往。\n");
    const Case cases[] = {
        {"utf-8", kNovel.toUtf8(), QStringLiteral("少年站在山门前。")},
        {"big5", encodeAs("BIG5", big5Text), QStringLiteral("師父說過，武功的真諦在於心境。")},
        // Without a byte-order mark.
        {"utf-16be", encodeAs("UTF-16BE", kNovel), QStringLiteral("少年站在山门前。")},
        {"utf-16le", encodeAs("UTF-16LE", kNovel), QStringLiteral("少年站在山门前。")},
    };
    for (const Case &c : cases) {
        const QString path = outsideFile(QString::fromLatin1(c.name) + ".txt", c.bytes);
        const auto chapters = shelf::loadLocalTextFile(path);
        ASSERT_TRUE(chapters) << c.name;
        ASSERT_GE(chapters->size(), 3u) << c.name;
        EXPECT_EQ((*chapters)[1].titlesub, c.chapter1) << c.name;
    }
}

// Korean in EUC-KR, which the detector names as its superset UHC, comes in as Korean, never as
// the GB18030 reading its byte pairs also have. Its chapters' headings ("제1장") are not the
// Chinese ones the split knows, so the short novel is one slice.
TEST_F(LocalImportTest, AKoreanNovelImportsAsKorean)
{
    const QString novel = QStringLiteral(
        "제1장 출발\n아침 햇살이 창문으로 들어왔다. 소녀는 천천히 일어났다.\n"
        "제2장 바다\n기차는 해안을 따라 남쪽으로 달렸다. 창밖으로 푸른 바다가 보였다.\n"
        "제3장 귀향\n겨울이 오기 전에 소녀는 고향으로 돌아왔다. 어머니가 웃으셨다.\n");
    const auto chapters = shelf::loadLocalTextFile(
        outsideFile(QStringLiteral("출발.txt"), encodeAs("EUC-KR", novel)));
    ASSERT_TRUE(chapters);
    QString read;
    for (const LocalChapter &c : *chapters)
        read += c.titlesub;
    EXPECT_EQ(read, novel.trimmed());
}

TEST_F(LocalImportTest, UnknownEncodingIsAClearErrorAndChangesNothing)
{
    const QString path = inboxFile(QStringLiteral("坏.txt"), QByteArray("\xEF\xBB\xBF"
                                                                        "ab\xFF\xFE\xFF",
                                                                        8));
    LocalTextImportVC *vc = openImport(path);
    EXPECT_FALSE(vc->arrCpInfo());
    EXPECT_FALSE(vc->arrBaseData().isArray() && vc->arrBaseData().array().size() > 0);
    EXPECT_TRUE(vc->rightBarButtons() == std::nullopt || vc->rightBarButtons()->empty());
    EXPECT_EQ(shelf->getBooksByGroupKey().size(), 0);
    EXPECT_FALSE(QFile::exists(path)) << "the inbox copy is the app's own";
}

TEST_F(LocalImportTest, ReimportingFewerChaptersDropsTheRestAndKeepsTheReadingRecord)
{
    auto text = [](int n) {
        QString t;
        for (int i = 1; i <= n; ++i)
            t += QStringLiteral("第%1章 标题%1\n正文%1\n").arg(i);
        return t;
    };
    LocalTextImportVC *first = openImport(inboxFile(QStringLiteral("长书.txt"), text(12).toUtf8()));
    importAs(first, QStringLiteral("某人"));
    fnd::Value book = shelf->getBookByBookKey(QStringLiteral("长书_某人"));
    ASSERT_TRUE(book.isDict());
    shelf->addLastReadRecord(Dict{{"cpIndex", 7}, {"progress", 0.5}}, book.dict(), 0);
    const QString dir = bookDir("长书_某人");
    ASSERT_TRUE(QFile::exists(dir + "/localSourceText11"));

    LocalTextImportVC *second =
        openImport(inboxFile(QStringLiteral("长书.txt"), text(10).toUtf8()));
    second->arrBaseData().at(1).dict().set("kv_value", QStringLiteral("某人"));
    second->onAddBookEvent(); // the book exists: asks before replacing
    ASSERT_TRUE(driver.topAlert());
    EXPECT_EQ(driver.topAlert()->title(), QStringLiteral("本地已存在该书籍"));
    ASSERT_TRUE(driver.answerAlert(QStringLiteral("替换")));
    EXPECT_TRUE(testsupport::waitUntil(
        [screen = QPointer(second)] { return !screen || !screen->isStoring(); }));
    driver.waitForAnimations();

    for (int i : {10, 11})
        EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/localSourceText%1").arg(i))) << i;
    EXPECT_TRUE(QFile::exists(dir + "/localSourceText9"));
    book = shelf->getBookByBookKey(QStringLiteral("长书_某人"));
    EXPECT_EQ(book["_lRecord"]["cpIndex"], Value(7));
    EXPECT_EQ(book["_sourceIL"]["localSourceText"]["lastChapterTitle"], Value("第10章 标题10"));
    EXPECT_EQ(fnd::plist::readFile(dir + "/localSourceText")["list"].array().size(), 10);
}

TEST_F(LocalImportTest, AFailedWriteShowsAnErrorAndLeavesNoBook)
{
    const QString path = outsideFile(QStringLiteral("只读.txt"), kNovel.toUtf8());
    LocalTextImportVC *vc = openImport(path);
    // The book's folder cannot be made: a file stands where it would go.
    const QString dir = bookDir("只读_某人");
    ASSERT_TRUE(fnd::files::writeAtomically(dir, "in the way"));
    importAs(vc, QStringLiteral("某人"));
    EXPECT_FALSE(shelf->getBookByBookKey(QStringLiteral("只读_某人")).isDict());
    EXPECT_EQ(nav->topViewController(), vc) << "the screen stays to tell the error";
}

// The way back from the import, which asks before it leaves, is the control every screen has:
// the chevron and the title of the screen below, as the bar shows it for a screen that does
// not decide its own way back; a tap still asks.
TEST_F(LocalImportTest, TheWayBackReadsAsOnEveryScreen)
{
    auto *shelfScreen = new kit::ViewController;
    shelfScreen->setTitle(QStringLiteral("书架"));
    nav = testsupport::showInWindow(window, shelfScreen);
    nav->pushViewController(new kit::ViewController, false);
    driver.waitForAnimations();
    const kit::Button *plain = nav->navigationBar()->backButton();
    ASSERT_NE(plain, nullptr);
    const QString plainTitle = plain->currentTitle();
    const bool plainChevron = !plain->currentImage().isNull();
    const QFont plainFont = plain->titleFont();
    nav->popViewController(false);
    driver.waitForAnimations();

    LocalTextImportVC *vc = LocalTextImportVC::create();
    vc->setFilePath(inboxFile(QStringLiteral("短篇.txt"), kNovel.toUtf8()));
    nav->pushViewController(vc, false);
    driver.waitForAnimations();
    ASSERT_TRUE(testsupport::waitUntil([vc] { return !vc->isLoading(); }));
    ASSERT_EQ(vc->navigationItem()->leftBarButtonItems().size(), 1u);
    auto *back =
        dynamic_cast<kit::Button *>(vc->navigationItem()->leftBarButtonItems().front()->view());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(plainTitle, QStringLiteral("书架"));
    EXPECT_EQ(back->currentTitle(), plainTitle);
    EXPECT_EQ(!back->currentImage().isNull(), plainChevron);
    EXPECT_EQ(back->titleFont(), plainFont);

    driver.tap(back);
    driver.waitForAnimations();
    ASSERT_NE(driver.topAlert(), nullptr);
    EXPECT_EQ(driver.topAlert()->message(), QStringLiteral("是否放弃导入书本"));
    ASSERT_TRUE(driver.answerAlert(QStringLiteral("继续导入")));
    EXPECT_EQ(nav->topViewController(), vc);
}

// The app's copy stays its own while the import page works from it: a run ending with the page
// open leaves it for the next run, as one ending before the question was answered does. Once
// the book is imported, the page is left ("放弃", or taken off by another way) or the file gave
// no text, the copy is gone and nothing is left for the next run.
TEST_F(LocalImportTest, TheInboxCopyIsLeftForTheNextRunUntilThePageIsDoneWithIt)
{
    const struct
    {
        const char *what;
        QByteArray text;
        std::function<void(LocalTextImportVC *)> act;
        bool kept;
    } cases[] = {
        {"open", kNovel.toUtf8(), [](LocalTextImportVC *) {}, true},
        {"imported", kNovel.toUtf8(),
         [this](LocalTextImportVC *vc) { importAs(vc, QStringLiteral("某人")); }, false},
        {"given up", kNovel.toUtf8(),
         [this](LocalTextImportVC *vc) {
             vc->onBackEvent();
             ASSERT_TRUE(driver.answerAlert(QStringLiteral("放弃")));
             driver.waitForAnimations();
             EXPECT_NE(nav->topViewController(), vc);
         },
         false},
        {"taken off the stack", kNovel.toUtf8(),
         [this](LocalTextImportVC *) {
             nav->popToRootViewController(false);
             driver.waitForAnimations();
         },
         false},
        {"no text",
         QByteArray("\xEF\xBB\xBF"
                    "ab\xFF\xFE\xFF",
                    8),
         [](LocalTextImportVC *) {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = inboxFile(QStringLiteral("短篇.txt"), c.text);
        LocalTextImportVC *vc = openImport(path);
        ASSERT_NO_FATAL_FAILURE(c.act(vc));
        EXPECT_EQ(QFile::exists(path), c.kept);
        // The run ends here; the next one starts.
        fnd::inbox::keepForNextRun({});
        EXPECT_EQ(fnd::inbox::emptyButKept(), c.kept ? QStringList{path} : QStringList());
        EXPECT_EQ(QFile::exists(path), c.kept);
        fnd::inbox::remove(path);
    }
}
