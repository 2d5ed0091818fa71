#pragma once
// Finds a document of the container in force by its file name, as a metadata query does:
// start() gathers on the store's worker, didFinishGathering runs on the main thread with
// the results in place. A start while gathering does nothing; with no container chosen the
// query finishes with no results. A store that could not answer leaves no results and says
// why in error(): the document may be there all the same.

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
    // Why the last gathering could not tell; empty when it could.
    const QString &error() const { return m_error; }

    std::function<void(Query *)> didFinishGathering;

private:
    QString m_fileName;
    bool m_gathering = false;
    quint64 m_generation = 0;
    std::vector<Item> m_results;
    QString m_error;
};

} // namespace cloud
