#pragma once
// A media backend that does only what the test says: it loads, buffers, plays, fails, ends and
// completes seeks when told to, so a player's state machine can be walked step by step.

#include "platform/av/media_backend.h"

#include <QList>

namespace testsupport {

class FakeMediaBackend : public av::MediaBackend
{
public:
    using av::MediaBackend::MediaBackend;

    bool isAvailable() const override { return available; }
    void setSource(const QUrl &url) override
    {
        giveUpSeek();
        m_source = url;
        current = 0;
        duration = 0;
        setItemStatus(ItemStatus::Unknown);
        setTimeControl(TimeControl::Paused);
    }
    // Audio from memory: the test reads it back from data().
    bool setSourceData(const QByteArray &bytes) override
    {
        setSource(QUrl(QStringLiteral("memory:")));
        data = bytes;
        return true;
    }
    bool hasItem() const override { return !m_source.isEmpty(); }
    QUrl source() const { return m_source; }
    ItemStatus itemStatus() const override { return m_item; }
    TimeControl timeControl() const override { return m_control; }
    // Time runs at once for a ready item; a new one waits for data first.
    void play() override
    {
        if (!hasItem()) return;
        ++plays;
        setTimeControl(m_item == ItemStatus::ReadyToPlay ? TimeControl::Playing
                                                         : TimeControl::Waiting);
    }
    void pause() override
    {
        if (hasItem()) setTimeControl(TimeControl::Paused);
    }
    void setRate(double r) override { m_rate = r; }
    double rate() const override { return m_rate; }
    double currentSeconds() const override { return hasItem() ? current : 0; }
    double durationSeconds() const override { return hasItem() ? duration : 0; }
    void seek(double seconds, SeekDone done) override
    {
        giveUpSeek();
        seeks << seconds;
        m_seekDone = std::move(done);
    }

    // The test's hands.
    // Ready with the length known (0: not yet; learnLength tells it later, as a stream that
    // starts playing before its length is known does).
    void becomeReady(double seconds)
    {
        if (seconds > 0) learnLength(seconds);
        setItemStatus(ItemStatus::ReadyToPlay);
        if (m_control == TimeControl::Waiting) setTimeControl(TimeControl::Playing);
    }
    void learnLength(double seconds)
    {
        duration = seconds;
        Q_EMIT durationChanged();
    }
    void stall() { setTimeControl(TimeControl::Waiting); }
    void failItem() { setItemStatus(ItemStatus::Failed); }
    void reachEnd()
    {
        setTimeControl(TimeControl::Paused);
        Q_EMIT itemEnded();
    }
    // The item could not seek in time: the seek is given up, and said so.
    void refuseSeek()
    {
        completeSeek(false);
        Q_EMIT seekGivenUp();
    }
    bool seekPending() const { return bool(m_seekDone); }
    void completeSeek(bool finished = true)
    {
        if (SeekDone done = std::exchange(m_seekDone, nullptr)) done(finished);
    }

    bool available = true;
    double current = 0;
    double duration = 0;
    int plays = 0;
    QList<double> seeks;
    QByteArray data;

private:
    void giveUpSeek() { completeSeek(false); }
    void setItemStatus(ItemStatus s)
    {
        if (s != m_item) Q_EMIT itemStatusChanged(m_item = s);
    }
    void setTimeControl(TimeControl c)
    {
        if (c != m_control) Q_EMIT timeControlChanged(m_control = c);
    }

    QUrl m_source;
    ItemStatus m_item = ItemStatus::Unknown;
    TimeControl m_control = TimeControl::Paused;
    double m_rate = 1.0;
    SeekDone m_seekDone;
};

} // namespace testsupport
