#include "engine/search/PacedSender.h"

#include "engine/network/LPNetWork1.h"
#include "platform/foundation/clock.h"

#include <QPointer>

namespace {

const QString kSerial = QStringLiteral("searchSerial");

} // namespace

struct PacedSender::Running
{
    LPNetWork1 *engine = nullptr;
    Pass pass;
    quint64 serial = 0;
    size_t next = 0;
    int sent = 0;
};

PacedSender::PacedSender() = default;

PacedSender::~PacedSender() = default;

quint64 PacedSender::serialOf(const fnd::Dict &userInfo)
{
    return quint64(userInfo.value(kSerial).toInt());
}

quint64 PacedSender::start(LPNetWork1 &engine, Pass pass)
{
    auto running = std::make_shared<Running>();
    running->engine = &engine;
    running->serial = ++m_lastSerial;
    for (Send &send : pass.sends)
        send.userInfo.set(kSerial, qint64(running->serial));
    running->pass = std::move(pass);
    m_current.insert(running->serial);
    step(running);
    return running->serial;
}

void PacedSender::stop(quint64 serial)
{
    m_current.erase(serial);
}

void PacedSender::stopAll()
{
    m_current.clear();
}

void PacedSender::step(const std::shared_ptr<Running> &running)
{
    Pass &pass = running->pass;
    for (; running->next < pass.sends.size(); ++running->next) {
        if (!isCurrent(running->serial)) return;
        const int index = int(running->next);
        Send &send = pass.sends[running->next];
        if (pass.ready && !pass.ready(index, send)) continue;
        running->engine->queryConfig(send.config, send.userInfo);
        ++running->sent;
        if (++running->next >= pass.sends.size()) break;
        QPointer<QObject> guard(&m_context);
        fnd::Clock::current().schedule(pass.pause(index), [this, guard, running] {
            if (guard) step(running);
        });
        return;
    }
    if (isCurrent(running->serial) && pass.done) pass.done(running->sent);
}
