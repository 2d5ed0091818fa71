#pragma once
// The reply-cache work of one query that waits for the verdict on its result, kept in the
// query's userInfo ("cacheLedger"). Pages this query fetched are written once the result is
// accepted; entries whose stored bytes this query processed are deleted when the result is
// rejected. Entries the query never read stay as they are, so a query that fails before
// reaching the store cannot destroy good copies, and a rejected page is never written.

#include "platform/foundation/value.h"

#include <memory>
#include <QStringList>
#include <vector>

class ReplyCacheLedger final : public fnd::Object
{
public:
    // Reply bytes one query holds for writing; pages past it are simply not cached.
    static constexpr qsizetype kMaxHeldBytes = qsizetype(64) << 20;

    // The query's ledger, made when it has none.
    static std::shared_ptr<ReplyCacheLedger> of(fnd::Dict userInfo);
    // Settles and removes the query's ledger: writes the fetched pages when accepted,
    // deletes the entries read from the store otherwise.
    static void settle(fnd::Dict userInfo, bool accepted);

    QString typeName() const override { return QStringLiteral("ReplyCacheLedger"); }

    void addFetched(const QString &key, const QByteArray &data, const fnd::Value &extraData,
                    double validTime);
    void addReadFromStore(const QString &key);

private:
    struct Write
    {
        QString key;
        QByteArray data;
        fnd::Value extraData;
        double validTime = 0;
    };
    std::vector<Write> m_writes;
    qsizetype m_heldBytes = 0;
    QStringList m_readKeys;
};
