#pragma once
// A text reader over the real page-turn container, in the readers' fixture: the catalogue
// and chapter queries are fakes answered by the test (with the engine's user info, on the
// main thread or, when the query asks for it, on a worker as the engine does); typesetting,
// drawing and page turns are real.

#include "reader/controllers/reader_fixture.h"

#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "reader/containers/ReaderChapterQuery.h"
#include "reader/containers/TextRPageContainer.h"
#include "reader/typesetting/PaibanManager.h"

class FakeChapterQuery : public ReaderChapterQuery
{
public:
    struct Sent
    {
        fnd::Dict book;
        fnd::Value cpInfo;
        qint64 cp = -1;
        fnd::Dict userInfo;
        LPNetWorkDelegate *target = nullptr;
        QPointer<QObject> guard;
        bool guarded = false;
        int policy = -1;
    };
    QString queryChapter(fnd::Dict book, const fnd::Value &cpInfo, qint64 cpIndex,
                         const fnd::Dict &userInfo, LPNetWorkDelegate *target, QObject *guard,
                         int cachePolicy) override
    {
        sent.push_back(
            {book, cpInfo, cpIndex, userInfo, target, guard, guard != nullptr, cachePolicy});
        return refusal;
    }
    QString errorByUserInfo(const fnd::Dict &userInfo) override
    {
        return userInfo.value("netError").toString();
    }
    std::vector<qint64> chapters() const
    {
        std::vector<qint64> out;
        for (const Sent &s : sent)
            out.push_back(s.cp);
        return out;
    }
    // The engine's reply to the latest query of chapter cp (nil response: failed).
    void reply(qint64 cp, const fnd::Value &response, const QString &source = QStringLiteral("s1"),
               const QString &netError = {})
    {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it) {
            if (it->cp == cp) {
                replyTo(*it, response, source, netError);
                return;
            }
        }
        ADD_FAILURE() << "chapter " << cp << " was not asked for";
    }
    // The engine's reply to one query; `more`: other fields of its user info.
    void replyTo(const Sent &query, const fnd::Value &response,
                 const QString &source = QStringLiteral("s1"), const QString &netError = {},
                 const fnd::Dict &more = {})
    {
        fnd::Dict info = query.userInfo.deepCopy();
        for (const auto &[key, value] : more)
            info.set(key, value);
        info.set("querySourceName", source);
        info.set("cpIndex", query.cp);
        fnd::Dict params{{"queryInfo", query.cpInfo}};
        if (!replyAddress.isEmpty()) params.set("responseUrl", replyAddress);
        info.set("parserParams", params);
        if (!netError.isEmpty()) info.set("netError", netError);
        if (query.guarded && !query.guard) return;
        LPNetWorkDelegate *target = query.target;
        if (info.contains("callback_inThread"))
            fnd::dispatch::global([target, response, info] {
                target->lpNetWorkDelegateQueryFinish(response, fnd::Dict(), info);
            });
        else
            target->lpNetWorkDelegateQueryFinish(response, fnd::Dict(), info);
    }

    std::vector<Sent> sent;
    QString refusal;
    // The address the engine notes a reply came from; none when empty.
    QString replyAddress;
};

// A paged text reader whose container is the real one.
class TextReader : public ReadVCBase2
{
public:
    static TextReader *create() { return ui::createScreen<TextReader>(); }
    ReadPageContainerProtocol *pageContainer() override
    {
        if (!container) {
            container = new TextRPageContainer(this, turnType);
            addChildViewController(container);
            view()->insertSubview(container->view(), 0);
            container->view()->setFrame(view()->bounds());
            container->view()->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
        }
        return container;
    }
    void didPagingCompleted(bool byReader) override
    {
        completions.push_back(byReader);
        ReadVCBase2::didPagingCompleted(byReader);
    }

    QPointer<TextRPageContainer> container;
    int turnType = 0;
    std::vector<bool> completions;
};

// Chapter n's text: paragraphs of a sentence repeated.
inline QString chapterText(int n, int paragraphs = 12)
{
    QStringList lines;
    for (int p = 0; p < paragraphs; ++p)
        lines << QStringLiteral(
                     "第%1章第%2段。夜色渐深，长街上的灯一盏一盏亮起来，远处传来更夫的梆子声，"
                     "他把书卷合上，推开窗，看见月光落在院中的石阶上。")
                     .arg(n + 1)
                     .arg(p + 1);
    return lines.join(QLatin1Char('\n'));
}

// count pages of one line each, as typesetting hands them over.
inline ReadPageEntries fakePages(int count)
{
    auto pages = std::make_shared<std::vector<std::any>>();
    for (int i = 0; i < count; ++i)
        pages->emplace_back(
            PaibanPage{text::AttributedString(QStringLiteral("第%1页").arg(i + 1))});
    return pages;
}

class ContainerTest : public ReaderTest
{
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        ReaderChapterQuery::install(&chapters);
    }
    void TearDown() override
    {
        ReaderChapterQuery::install(nullptr);
        ReaderTest::TearDown();
    }

    // A reader on a catalogue of n chapters; the container made, nothing shown yet.
    TextReader *openText(int n, int turnType = 0)
    {
        TextReader *reader = TextReader::create();
        reader->turnType = turnType;
        reader->setDicFatBook(shelvedBook());
        reader->setSourceType(QStringLiteral("text"));
        push(reader);
        reader->tryOpenRecord(fnd::Dict{{"cpIndex", 0}, {"progress", 0}}, QString());
        catalog.reply(catalogue(n));
        settle();
        return reader;
    }
    // Runs the workers and the main-queue tasks they posted.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            fnd::dispatch::waitForGlobal();
        }
        QCoreApplication::processEvents();
        driver.waitForAnimations();
    }
    const ReadPageModel &model(TextReader *reader) { return *reader->container->curPageModel(); }

    FakeChapterQuery chapters;
};
