#pragma once
// The work the audio and video players share for the items of one reader's catalogue: which
// item is current (renewing the reply ticket whenever it changes, so a reply asked for an
// earlier item is dropped), asking the book source for an item's address (the chapter-content
// query, any cached reply; the catalogue entry's own "url" when the source cannot be asked or
// names none, but not when its site could not be reached),
// reading the reply by the address rules (TrackAddress.h), the address through the loopback
// proxy with the header fields, and the next item's address fetched ahead.
//
// What an address becomes (a track, an episode), what a failure shows and which item is
// fetched ahead are the player's: it hands the core a Client. Views watch the signals.
//
// Main thread only: replies arrive there.

#include "engine/query/ReplyTicket.h"
#include "engine/records/QueryRecords.h"
#include "media/playback/SavedPlace.h"
#include "media/playback/TrackAddress.h"

#include <functional>
#include <QObject>
#include <QPointer>

class ReadVCBase1;
namespace av {
class MediaBackend;
}

class PlaybackCore : public QObject, public LPNetWorkDelegate
{
    Q_OBJECT
public:
    // The catalogue index of "no item".
    static constexpr qint64 kNone = playback::kNoTrack;

    class Client
    {
    public:
        virtual ~Client() = default;
        // The current item's address, read from the source's reply (never empty).
        virtual void playReply(const playback::TrackReply &reply, qint64 index) = 0;
        // The current item has no address; reason is the engine's error or the refusal;
        // unreachable: the source's site could not be reached at all.
        virtual void addressFailed(const QString &reason, bool unreachable) = 0;
        // The item whose address is fetched ahead once the current one was handed on.
        virtual std::optional<qint64> prefetchTarget(qint64 current) const = 0;
    };

    PlaybackCore(Client *client, QObject *parent);

    ReadVCBase1 *reader() const;
    void setReader(ReadVCBase1 *reader);
    fnd::Value catalogue() const;
    qint64 catalogueCount() const;
    // Nil outside the catalogue.
    fnd::Value catalogueEntry(qint64 index) const;

    qint64 current() const { return m_current; }
    // Makes index current with a new ticket: replies asked for before are stale.
    void setCurrent(qint64 index);
    // Every reply on its way is stale (the current item stays).
    void dropReplies() { m_tickets.dropAll(); }

    // ---- Where in an item play is to go on from (SavedPlace.h): a record's place, a seek
    // asked before the item could make it.
    void setPlace(qint64 item, double progress) { m_place.set(item, progress); }
    // The item the place was set for (kNone: none).
    qint64 placeItem() const { return m_place.item(); }
    // The progress waiting in the current item; 0 when none.
    double waitingPlace() const { return m_place.waiting(m_current); }
    // The player calls it when the current item has come where it can seek (the audio track
    // plays, the video episode is ready) and again whenever its length becomes known: once
    // the length is known, seek gets the progress waiting, once. False when no place waits in
    // the current item (any more): what the player does on arriving there need not wait.
    bool seekPlace(double duration, const std::function<void(double progress)> &seek);
    // The player's backend: a seek it gives up is said over the reader ("无法跳转", then
    // detail: the item plays on from where it stands), unless the app is in the background.
    void watchSeeks(av::MediaBackend *backend, const QString &detail);

    // Asks for the current item's address; the client gets it (or the failure) unless another
    // item became current meanwhile.
    void requestAddress();

    // The address the player opens for source: the proxy's, fetched with the header fields
    // (a dictionary of texts; anything else: the default fields) in the cookie partition
    // (the book source that named the address), through the "lcaudio" cache when useCache.
    // Empty when no proxy can listen.
    static QUrl streamUrl(const QUrl &source, const fnd::Value &headers, const QString &partition,
                          bool useCache);

    void lpNetWorkDelegateQueryFinish(const fnd::Value &response, const fnd::Dict &config,
                                      const fnd::Dict &userInfo) override;

Q_SIGNALS:
    void currentChanged(qint64 index);
    // True while the current item's address is asked for.
    void addressPending(bool pending);

private:
    // Reads a reply (the source's, or the catalogue's address standing for it) and hands it
    // on, then fetches the next item's address ahead; false when it names no address.
    // source: the book source whose reply (or catalogue) named the address.
    bool takeReply(const fnd::Value &response, const fnd::Value &catalogueUrl, qint64 index,
                   const QString &source);

    Client *m_client;
    QPointer<ReadVCBase1> m_reader;
    qint64 m_current = kNone;
    ReplyTickets m_tickets;
    ReplyTicket m_ticket;
    playback::SavedPlace m_place;
};
