/*
 * Works through a list of queries with a pause after each send. start stamps one ticket into the
 * user info of each query and sends the first; step then reschedules itself on the clock until the
 * list ends or the ticket is stopped. Stopping only removes the ticket, and a timer already set
 * finds that out when it fires.
 */
#include "engine/search/PacedSender.h"

#include "engine/network/LPNetWork1.h"
#include "platform/foundation/clock.h"

#include <QPointer>

struct PacedSender::Running
{
    LPNetWork1 *engine = nullptr;
    Pass pass;
    ReplyTicket ticket;
    size_t next = 0;
    int sent = 0;
};

PacedSender::PacedSender() = default;

PacedSender::~PacedSender() = default;

ReplyTicket PacedSender::start(LPNetWork1 &engine, Pass pass)
{
    auto running = std::make_shared<Running>();
    running->engine = &engine;
    running->ticket = m_tickets.next();
    for (Send &send : pass.sends)
        running->ticket.stamp(send.userInfo);
    running->pass = std::move(pass);
    m_current.insert(running->ticket.serial);
    step(running);
    return running->ticket;
}

void PacedSender::stop(ReplyTicket ticket)
{
    m_current.erase(ticket.serial);
}

void PacedSender::stopAll()
{
    m_current.clear();
}

void PacedSender::step(const std::shared_ptr<Running> &running)
{
    Pass &pass = running->pass;
    for (; running->next < pass.sends.size(); ++running->next) {
        if (!isCurrent(running->ticket)) return;
        const int index = int(running->next);
        Send &send = pass.sends[running->next];
        if (pass.ready && !pass.ready(index, send)) continue;
        running->engine->queryConfig(send.config, send.userInfo);
        ++running->sent;
        // Moves on here because the return below skips the loop's own increment. After the last
        // send there is no pause and done follows directly.
        if (++running->next >= pass.sends.size()) break;
        QPointer<QObject> guard(&m_context);
        fnd::Clock::current().schedule(pass.pause(index), [this, guard, running] {
            if (guard) step(running);
        });
        return;
    }
    if (isCurrent(running->ticket) && pass.done) pass.done(running->sent);
}
