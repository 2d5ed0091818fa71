#pragma once
// Fetches the chapters of a reading container and typesets each reply on the worker thread
// that delivers it; the typeset chapter reaches the container on the main thread in one
// hop. The page and scroll containers load through it, and so can any container whose
// chapters become entries of its own (pages of text, images).
//
// Replies are matched by chapter index and ticket: every load of a chapter gets a ticket,
// and only the reply of the chapter's ticket out is handed over. forget() drops every load
// out (a list started over); a chapter is loaded once at a time.
//
// The container's typesetting is asked for on the main thread, at the load and again at
// the hand-over, and made over copies of everything it reads. A chapter typeset with a
// layout other than the container's at hand-over (the window or the typesetting record
// changed meanwhile) is typeset again on a worker first.
//
// Threads: load(), forget() and the hand-over run on the main thread; typesetting runs on
// the worker that delivers the reply (the query engine's), or on a worker of the global
// queue when it runs again. A loader that is gone hands nothing over.

#include "platform/foundation/value.h"

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <type_traits>
#include <vector>

// A chapter's entries as the containers hold them: whatever the container's typesetting
// yields and its pages understand. Immutable once made, so workers may read it.
using ReadPageEntries = std::shared_ptr<const std::vector<std::any>>;

// One container's typesetting of a chapter reply.
struct ChapterTypesetting
{
    // Runs on a worker: the entries of chapter cp from its reply, and one height per entry
    // appended to heights where the container measures them. address is where the reply came
    // from (ChapterLoader::Chapter::address), for what the reply names relative to it; source
    // the book source that answered (its query's "querySourceName"), whose cookie partition
    // fetches what the chapter names.
    using Run = std::function<ReadPageEntries(const fnd::Value &response, const QString &title,
                                              qint64 cp, const QString &address,
                                              const QString &source, std::vector<double> &heights)>;

    ChapterTypesetting() = default;
    template <class F, class = std::enable_if_t<std::is_constructible_v<Run, F>>>
    ChapterTypesetting(F run, fnd::Value layout = {})
        : run(std::move(run)), layout(std::move(layout))
    {
    }
    explicit operator bool() const { return bool(run); }

    Run run;
    // What run reads that may change while a chapter is out (sizes, the typesetting record),
    // compared by value at the hand-over.
    fnd::Value layout;
};

class ChapterLoader
{
public:
    // A chapter's reply, typeset, as the container receives it.
    struct Chapter
    {
        qint64 cp = -1;
        fnd::Dict userInfo; // the query's ("querySourceName", "netError", ...)
        fnd::Value queried; // the catalogue entry asked for
        // The address the reply came from (after redirects), else the host of the source's
        // config; empty when neither is known.
        QString address;
        bool failed = false;     // no response
        ReadPageEntries entries; // nullptr when it failed or nothing typesets it
        std::vector<double> heights;
    };
    using Typesetting = std::function<ChapterTypesetting()>;
    using HandOver = std::function<void(const Chapter &chapter)>;

    ChapterLoader(Typesetting typesetting, HandOver handOver);
    ~ChapterLoader();
    ChapterLoader(const ChapterLoader &) = delete;
    ChapterLoader &operator=(const ChapterLoader &) = delete;

    // Sends the query of chapter cp (catalogue entry cpInfo) of the book on its source in
    // use, unless the chapter is out already. Empty when it is out, else the reason for
    // the user (the query never started).
    QString load(fnd::Dict book, const fnd::Value &cpInfo, qint64 cp, int cachePolicy = 2);
    bool isOut(qint64 cp) const;
    std::set<qint64> chaptersOut() const;
    // Every chapter out is dropped: its reply is handed over no more.
    void forget();

    // Shared with the loads out, which reach it from main-thread tasks only.
    struct State;

private:
    std::shared_ptr<State> m_state;
};
