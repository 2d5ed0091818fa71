#pragma once
// Finds a document of the container in force by its file name, as a metadata query does:
// start() gathers on the store's worker, didFinishGathering runs on the main thread with
// the results in place. A start while gathering does nothing; with no container chosen the
// query finishes with no results.

#include "platform/cloud/container.h"

#include <QObject>

namespace cloud {

class Query : public QObject
{
    Q_OBJECT

public:
    explicit Query(QString fileName, QObject *parent = nullptr);

    const QString &fileName() const { return m_fileName; }
    void start();
    // Drops a gathering in flight: its results never arrive.
    void stop();
    bool isGathering() const { return m_gathering; }
    const std::vector<Item> &results() const { return m_results; }

    std::function<void(Query *)> didFinishGathering;

private:
    QString m_fileName;
    bool m_gathering = false;
    quint64 m_generation = 0;
    std::vector<Item> m_results;
};

} // namespace cloud
