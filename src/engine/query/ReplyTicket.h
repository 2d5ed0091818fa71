#pragma once
// Whether a reply is still wanted. A caller that may ask again before an answer arrives takes
// a ticket for each request from its own ReplyTickets; a newer request, or dropAll(), leaves
// the earlier tickets stale, and a reply that comes back with a stale ticket is dropped. A
// ticket travels with its query in the user info, which the reply brings back, or in a
// callback's capture. Main thread only, like the callers that ask.

#include "platform/foundation/value.h"

struct ReplyTicket
{
    quint64 serial = 0; // 0: no ticket, never current

    static inline const QString kUserInfoKey = QStringLiteral("replyTicket");
    // Puts the ticket into a query's user info.
    void stamp(fnd::Dict &userInfo) const { userInfo.set(kUserInfoKey, qint64(serial)); }
    // The ticket a reply's user info brings back (none when it holds none).
    static ReplyTicket of(const fnd::Dict &userInfo)
    {
        return ReplyTicket{quint64(userInfo.value(kUserInfoKey).toInt())};
    }

    friend bool operator==(ReplyTicket, ReplyTicket) = default;
};

class ReplyTickets
{
public:
    // The ticket of a new request; every earlier one is stale from now on.
    ReplyTicket next() { return ReplyTicket{++m_last}; }
    // The ticket of the latest request (none before the first).
    ReplyTicket current() const { return ReplyTicket{m_last}; }
    bool isCurrent(ReplyTicket ticket) const
    {
        return ticket.serial != 0 && ticket.serial == m_last;
    }
    bool isCurrent(const fnd::Dict &userInfo) const { return isCurrent(ReplyTicket::of(userInfo)); }
    // Every ticket out is stale; the next request takes a new one.
    void dropAll() { ++m_last; }

private:
    quint64 m_last = 0;
};
