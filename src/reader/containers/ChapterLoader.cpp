#include "reader/containers/ChapterLoader.h"

#include "engine/query/ReplyTicket.h"
#include "engine/records/QueryRecords.h"
#include "engine/records/ScreenQuery.h"
#include "platform/foundation/dispatch.h"
#include "reader/containers/ReaderChapterQuery.h"

#include <QCoreApplication>

#include <condition_variable>
#include <mutex>

namespace {

const QString kLoad = QStringLiteral("chapterLoad");

// Work on the workers for the containers ends with the application (pages are measured
// with its fonts, and the chapter goes to its main thread): once it quits no reply is
// typeset or handed on any more, and quitting waits for those under way.
class TypesetGate
{
public:
    // Made on the main thread by the first load, where it learns of the quit.
    static TypesetGate &instance()
    {
        static TypesetGate *gate = new TypesetGate;
        return *gate;
    }
    // Open while the application runs; the work under way counts until it is destroyed.
    class Entry
    {
    public:
        Entry() : m_gate(instance())
        {
            std::lock_guard lock(m_gate.m_mutex);
            m_open = !m_gate.m_closed;
            if (m_open) ++m_gate.m_running;
        }
        ~Entry()
        {
            if (!m_open) return;
            std::lock_guard lock(m_gate.m_mutex);
            if (--m_gate.m_running == 0) m_gate.m_idle.notify_all();
        }
        Entry(const Entry &) = delete;
        Entry &operator=(const Entry &) = delete;
        explicit operator bool() const { return m_open; }

    private:
        TypesetGate &m_gate;
        bool m_open = false;
    };

private:
    TypesetGate()
    {
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [this] {
                std::unique_lock lock(m_mutex);
                m_closed = true;
                m_idle.wait(lock, [this] { return m_running == 0; });
            });
    }

    std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_running = 0;
    bool m_closed = false;
};

} // namespace

// Main thread only; the loads out reach it through weak pointers from main-thread tasks.
struct ChapterLoader::State : std::enable_shared_from_this<ChapterLoader::State>
{
    ChapterLoader::Typesetting typesetting;
    ChapterLoader::HandOver handOver;
    std::map<qint64, ReplyTicket> out; // chapter -> the ticket of its load out
    ReplyTickets tickets;

    void arrive(ReplyTicket ticket, Chapter chapter, const fnd::Value &response,
                const QString &title, const fnd::Value &layout);
};

namespace {

// One load out, carried in its query's user info to the worker that delivers the reply.
// Immutable.
class LoadOut final : public fnd::Object
{
public:
    LoadOut(std::weak_ptr<ChapterLoader::State> state, qint64 cp, ReplyTicket ticket, QString title,
            ChapterTypesetting typesetting)
        : state(std::move(state)), cp(cp), ticket(ticket), title(std::move(title)),
          typesetting(std::move(typesetting))
    {
    }
    QString typeName() const override { return QStringLiteral("ChapterLoad"); }

    const std::weak_ptr<ChapterLoader::State> state;
    const qint64 cp;
    const ReplyTicket ticket;
    const QString title;
    const ChapterTypesetting typesetting;
};

ReadPageEntries typeset(const ChapterTypesetting &typesetting, const fnd::Value &response,
                        const QString &title, const ChapterLoader::Chapter &chapter,
                        std::vector<double> &heights)
{
    return typesetting
               ? typesetting.run(
                     response, title, chapter.cp, chapter.address,
                     chapter.userInfo.value(QStringLiteral("querySourceName")).toString(), heights)
               : nullptr;
}

QString replyAddress(const fnd::Dict &config, const fnd::Dict &userInfo)
{
    const fnd::Value url = QueryReply{userInfo}.responseUrl();
    return url.isNonEmptyText() ? url.text() : QueryConfig{config}.host();
}

// Where every chapter reply is delivered, on the engine's worker: it typesets there and
// hands the chapter to the main thread. Lives as long as the program, so a reply never
// finds it gone; a loader that is gone is told by its weak pointer.
class ReplyDesk final : public LPNetWorkDelegate
{
public:
    void lpNetWorkDelegateQueryFinish(const fnd::Value &response, const fnd::Dict &config,
                                      const fnd::Dict &userInfo) override
    {
        const std::shared_ptr<LoadOut> load = userInfo.value(kLoad).objectAs<LoadOut>();
        if (!load || load->state.expired()) return;
        const TypesetGate::Entry entry;
        if (!entry) return;
        ChapterLoader::Chapter chapter;
        chapter.cp = load->cp;
        chapter.userInfo = userInfo;
        chapter.queried = QueryReply{userInfo}.sentParams().queryInfo();
        chapter.failed = response.isNil();
        chapter.address = replyAddress(config, userInfo);
        // The typesetting reads its own copy: the engine may hand the same reply to others.
        const fnd::Value reply = response.deepCopy();
        if (!chapter.failed)
            chapter.entries =
                typeset(load->typesetting, reply, load->title, chapter, chapter.heights);
        fnd::dispatch::main([load, chapter = std::move(chapter), reply]() mutable {
            if (const std::shared_ptr<ChapterLoader::State> state = load->state.lock())
                state->arrive(load->ticket, std::move(chapter), reply, load->title,
                              load->typesetting.layout);
        });
    }
};

ReplyDesk &replyDesk()
{
    static ReplyDesk *desk = new ReplyDesk;
    return *desk;
}

} // namespace

void ChapterLoader::State::arrive(ReplyTicket ticket, Chapter chapter, const fnd::Value &response,
                                  const QString &title, const fnd::Value &layout)
{
    const auto it = out.find(chapter.cp);
    if (it == out.end() || it->second != ticket) return; // forgotten
    if (!chapter.failed) {
        ChapterTypesetting current = typesetting();
        if (!(current.layout == layout)) {
            // Typeset for a layout that is gone: once more for the one in force.
            fnd::dispatch::global([self = weak_from_this(), ticket, chapter = std::move(chapter),
                                   response, title, current = std::move(current)]() mutable {
                const TypesetGate::Entry entry;
                if (!entry) return;
                chapter.heights.clear();
                chapter.entries = typeset(current, response, title, chapter, chapter.heights);
                fnd::dispatch::main([self, ticket, chapter = std::move(chapter), response, title,
                                     layout = current.layout]() mutable {
                    if (const std::shared_ptr<State> state = self.lock())
                        state->arrive(ticket, std::move(chapter), response, title, layout);
                });
            });
            return;
        }
    }
    out.erase(it);
    handOver(chapter);
}

ChapterLoader::ChapterLoader(Typesetting typesetting, HandOver handOver)
    : m_state(std::make_shared<State>())
{
    m_state->typesetting = std::move(typesetting);
    m_state->handOver = std::move(handOver);
}

ChapterLoader::~ChapterLoader() = default;

QString ChapterLoader::load(fnd::Dict book, const fnd::Value &cpInfo, qint64 cp, int cachePolicy)
{
    if (m_state->out.count(cp)) return {};
    TypesetGate::instance(); // made here, on the main thread
    const ReplyTicket ticket = m_state->tickets.next();
    auto out = std::make_shared<LoadOut>(
        m_state, cp, ticket, cpInfo[QStringLiteral("title")].toString(), m_state->typesetting());
    const fnd::Dict userInfo{{"callback_inThread", QString()},
                             {kLoad, fnd::Value(fnd::ObjectPtr(out))}};
    m_state->out[cp] = ticket;
    const QString refused = ReaderChapterQuery::current().queryChapter(
        book, cpInfo, cp, userInfo, &replyDesk(), nullptr, cachePolicy);
    // A query that never started is not out: the chapter may be asked for again.
    if (!refused.isEmpty()) m_state->out.erase(cp);
    return refused;
}

bool ChapterLoader::isOut(qint64 cp) const
{
    return m_state->out.count(cp) != 0;
}

std::set<qint64> ChapterLoader::chaptersOut() const
{
    std::set<qint64> chapters;
    for (const auto &entry : m_state->out)
        chapters.insert(entry.first);
    return chapters;
}

void ChapterLoader::forget()
{
    m_state->out.clear();
}
