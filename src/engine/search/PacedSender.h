#pragma once
// Sends a list of queries to several sources one after another, with a pause between sends
// on the current clock, so a search over many sources does not flood the network. The
// search screen and the multi-source search both send through it.
//
// Every pass gets a reply ticket, stamped into the user info of each of its queries. Unlike
// a single caller's tickets, several passes may be current at once: a pass is current from
// start() until its owner stops it; a stopped pass sends nothing more, and a reply whose
// ticket is not current is stale. That ticket is the only test of staleness the owners make.
//
// Threads: main thread only. The first send goes out inside start(); the next ones are
// timers of the current clock, which fire on the main thread (inside advance() for a
// manual clock).

#include "engine/query/ReplyTicket.h"
#include "platform/foundation/value.h"

#include <QObject>

#include <functional>
#include <memory>
#include <set>
#include <vector>

class LPNetWork1;

class PacedSender
{
public:
    struct Send
    {
        fnd::Dict config;
        fnd::Dict userInfo;
    };
    struct Pass
    {
        std::vector<Send> sends;
        // Seconds to wait after the index-th send (from 0).
        std::function<double(int index)> pause;
        // Asked at the moment of each send: false skips it without a pause (the owner hands
        // it back). May complete the send's user info. Empty: every send goes.
        std::function<bool(int index, Send &send)> ready;
        // The pass went through its list while current: how many were sent. May be empty.
        std::function<void(int sent)> done;
    };

    PacedSender();
    ~PacedSender();
    PacedSender(const PacedSender &) = delete;
    PacedSender &operator=(const PacedSender &) = delete;

    // Starts a pass whose queries the engine runs; answers its ticket.
    ReplyTicket start(LPNetWork1 &engine, Pass pass);
    // Ends one pass, or every pass: nothing more is sent, and their replies are stale.
    void stop(ReplyTicket ticket);
    void stopAll();
    bool isCurrent(ReplyTicket ticket) const
    {
        return ticket.serial != 0 && m_current.count(ticket.serial) != 0;
    }
    // A reply of a current pass (its user info carries the ticket).
    bool isCurrent(const fnd::Dict &userInfo) const { return isCurrent(ReplyTicket::of(userInfo)); }

private:
    struct Running;
    void step(const std::shared_ptr<Running> &running);

    ReplyTickets m_tickets;
    std::set<quint64> m_current;
    QObject m_context; // ends the pending steps with this sender
};
