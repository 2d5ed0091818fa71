/*
 * Runs one lookup at a time against the container in force and keeps its outcome. Each start()
 * takes a new generation number, and an answer is accepted only while that number is current.
 * Answers to stopped or deleted queries are dropped.
 */
#include "platform/cloud/query.h"

#include "platform/foundation/dispatch.h"

#include <QPointer>

namespace cloud {

Query::Query(QString fileName, QObject *parent) : QObject(parent), m_fileName(std::move(fileName))
{
}

void Query::start()
{
    if (m_gathering) return;
    m_gathering = true;
    const quint64 generation = ++m_generation;
    QPointer<Query> self(this);
    auto finish = [self, generation](std::vector<Item> items, const QString &error) {
        // For example, start() takes generation 1, stop() moves to 2 and a new start() to 3: a
        // late answer carrying 1 is ignored although a gathering is on.
        if (!self || self->m_generation != generation || !self->m_gathering) return;
        // Cleared before the callback, which may therefore call start() again.
        self->m_gathering = false;
        self->m_results = std::move(items);
        self->m_error = error;
        if (self->didFinishGathering) self->didFinishGathering(self);
    };
    if (const std::shared_ptr<Container> container = Container::current())
        container->find(m_fileName, finish);
    else
        fnd::dispatch::main(this, [finish] { finish({}, QString()); });
}

void Query::stop()
{
    m_gathering = false;
    ++m_generation;
}

} // namespace cloud
