/*
 * Takes one catalogue item from its index to an address the player can open. setCurrent draws a
 * ticket, requestAddress sends it along with the query, and a reply counts only while that ticket
 * is the current one, so setCurrent has to come before requestAddress. Both the source's reply and
 * the catalogue's own address end in takeReply, which hands the result to the client and then asks
 * ahead for the item the client names.
 */
#include "media/playback/PlaybackCore.h"

#include "engine/records/BookRecord.h"
#include "engine/records/ScreenQuery.h"
#include "core/device/LCDeviceInfoManager.h"
#include "media/playback/PlaybackServices.h"
#include "platform/av/media_backend.h"
#include "platform/foundation/dispatch.h"
#include "reader/containers/ReaderChapterQuery.h"
#include "reader/controllers/ReadVCBase1.h"
#include "ui/bases/UiServices.h"
#include "ui/toolbox/LCInterfaceTool.h"

namespace {

const QString kUrl = QStringLiteral("url");
const QString kTryCount = QStringLiteral("tryCount");
// Any cached reply, even an expired one: an item's address rarely changes.
constexpr int kAnyCache = 2;

} // namespace

PlaybackCore::PlaybackCore(Client *client, QObject *parent) : QObject(parent), m_client(client) {}

ReadVCBase1 *PlaybackCore::reader() const
{
    return m_reader;
}

void PlaybackCore::setReader(ReadVCBase1 *reader)
{
    m_reader = reader;
}

fnd::Value PlaybackCore::catalogue() const
{
    // The reader is held weakly: once it is gone the catalogue is nil, its count 0 and each entry
    // nil.
    return m_reader ? m_reader->arrCatalog() : fnd::Value();
}

qint64 PlaybackCore::catalogueCount() const
{
    const fnd::Value list = catalogue();
    return list.isArray() ? list.array().size() : 0;
}

fnd::Value PlaybackCore::catalogueEntry(qint64 index) const
{
    // kNone is the largest qint64, so the upper bound turns it away like any index past the end.
    if (index < 0 || index >= catalogueCount()) return {};
    return catalogue().array().at(index);
}

void PlaybackCore::setCurrent(qint64 index)
{
    m_current = index;
    // Drawn before the signal, so a slot that calls requestAddress at once sends the new ticket.
    // Setting the same index again also makes earlier replies stale.
    m_ticket = m_tickets.next();
    Q_EMIT currentChanged(index);
}

bool PlaybackCore::seekPlace(double duration, const std::function<void(double)> &seek)
{
    if (!(waitingPlace() > 0)) return false;
    // With 0.25 waiting, a duration of 0 seeks nothing and the place stays; a duration of 400
    // hands seek 0.25, a share of the length and not seconds. Both calls return true, the next one
    // false.
    if (const std::optional<double> progress = m_place.take(m_current, duration)) seek(*progress);
    return true;
}

void PlaybackCore::watchSeeks(av::MediaBackend *backend, const QString &detail)
{
    connect(backend, &av::MediaBackend::seekGivenUp, this, [this, detail] {
        if (m_reader && !ui::UiServices::current().device->didEnterBackground())
            LCInterfaceTool::sharedInstance().showHudTextDetailView(QStringLiteral("无法跳转"),
                                                                    detail, m_reader->view());
    });
}

void PlaybackCore::requestAddress()
{
    if (!m_reader) return;
    const qint64 index = m_current;
    const fnd::Value entry = catalogueEntry(index);
    fnd::Dict userInfo{{kTryCount, 2}};
    // The reply brings userInfo back, and the ticket in it is what lpNetWorkDelegateQueryFinish
    // checks.
    m_ticket.stamp(userInfo);
    Q_EMIT addressPending(true);
    const QString refused = ReaderChapterQuery::current().queryChapter(
        m_reader->dicFatBook(), entry, index, userInfo, this, this, kAnyCache);
    // An empty text means the query was taken on; addressPending(false) then comes with its reply.
    if (refused.isEmpty()) return;
    Q_EMIT addressPending(false);
    // No source to ask: the catalogue's own address, if any, is the reply. It carries the
    // ticket of this request, so a newer item asked for meanwhile drops it like any stale reply.
    const fnd::Value url = entry[kUrl];
    if (!url.isText() || url.text().isEmpty()) {
        m_client->addressFailed(refused, false);
        return;
    }
    // The core may be destroyed before the delayed block runs, so the block holds it weakly and
    // tests it first.
    QPointer<PlaybackCore> self(this);
    fnd::dispatch::after(
        0.1, fnd::dispatch::Queue::Main, [self, url, index, refused, t = m_ticket] {
            // The catalogue's address is its source's, the book's in use.
            if (self && self->m_reader && self->m_tickets.isCurrent(t) &&
                !self->takeReply(url, fnd::Value(), index,
                                 BookRecord{self->m_reader->dicFatBook()}.useSName()))
                self->m_client->addressFailed(refused, false);
        });
}

void PlaybackCore::lpNetWorkDelegateQueryFinish(const fnd::Value &response, const fnd::Dict &,
                                                const fnd::Dict &userInfo)
{
    // A stale reply leaves addressPending alone, since a newer request may still be waiting.
    if (!m_reader || !m_tickets.isCurrent(userInfo)) return;
    Q_EMIT addressPending(false);
    const QueryReply info{userInfo};
    // The source's site could not be reached: the catalogue's address is no way round that.
    const bool unreachable = response.isNothing() && info.unreachable();
    // The order matters: readTrackReply answers a nil response with the catalogue's address, so an
    // unreachable site must be ruled out before takeReply is called.
    if (unreachable || !takeReply(response, info.sentParams().queryInfo()[kUrl], info.cpIndex(),
                                  info.querySourceName()))
        m_client->addressFailed(ReaderChapterQuery::current().errorByUserInfo(userInfo),
                                unreachable);
}

bool PlaybackCore::takeReply(const fnd::Value &response, const fnd::Value &catalogueUrl,
                             qint64 index, const QString &source)
{
    playback::TrackReply reply =
        playback::readTrackReply(response, catalogueUrl, PlaybackServices::current().httpHeaders());
    if (reply.address.isEmpty()) return false;
    reply.source = source;
    m_client->playReply(reply, index);
    // The client's playReply may have taken the reader away. The address was handed on all the
    // same, so the result is true and only the fetch ahead is left out.
    if (!m_reader) return true;
    const std::optional<qint64> next = m_client->prefetchTarget(m_current);
    if (!next) return true;
    // Fetched ahead into the engine's cache: nobody waits for the reply.
    ReaderChapterQuery::current().queryChapter(m_reader->dicFatBook(), catalogueEntry(*next), *next,
                                               fnd::Dict{{kTryCount, 2}}, nullptr, nullptr,
                                               kAnyCache);
    return true;
}

QUrl PlaybackCore::streamUrl(const QUrl &source, const fnd::Value &headers,
                             const QString &partition, bool useCache)
{
    const PlaybackServices &services = PlaybackServices::current();
    const fnd::Value fields = headers.isDict() ? headers : services.httpHeaders();
    net::Headers wanted;
    // A field that is not a text is left out by itself, whereas readTrackReply gives up a reply's
    // whole set for one such field.
    if (fields.isDict())
        for (const auto &[name, value] : fields.dict())
            if (value.isText()) wanted.set(name, value.text());
    return services.proxiedUrl(source, wanted, partition, useCache);
}
