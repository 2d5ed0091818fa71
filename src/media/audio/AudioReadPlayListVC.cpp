#include "media/audio/AudioReadPlayListVC.h"

#include "engine/records/ReadingRecord.h"
#include "media/audio/AudioReadPlayerCon.h"
#include "media/audio/AudioReadVC.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/lists/table_view.h"
#include "platform/kit/lists/table_view_cell.h"
#include "reader/controllers/ReaderServices.h"

namespace {

const QString kCellId = QStringLiteral("cellId");

} // namespace

QString AudioReadPlayListVC::modeTitle()
{
    switch (AudioReadPlayerCon::playMode()) {
    case playback::Reverse:
        return QStringLiteral("逆序播放");
    case playback::Loop:
        return QStringLiteral("循环播放");
    default:
        return QStringLiteral("顺序播放");
    }
}

void AudioReadPlayListVC::setReader(AudioReadVC *reader)
{
    if (m_reader) m_reader->playerCon()->core()->disconnect(this);
    m_reader = reader;
    if (reader)
        connect(reader->playerCon()->core(), &PlaybackCore::currentChanged, this,
                &AudioReadPlayListVC::reload);
}

void AudioReadPlayListVC::loadView()
{
    arrHeaderBtnTitle = {modeTitle()};
    LCHalfScreenVCBase::loadView();
    titleLabel()->setText(QStringLiteral("播放列表(%1)").arg(rowCount()));
}

int AudioReadPlayListVC::rowCount()
{
    const fnd::Value &data = arrBaseData();
    return data.isArray() ? int(data.array().size()) : 0;
}

qint64 AudioReadPlayListVC::currentIndex() const
{
    return m_reader && m_reader->playerCon() ? m_reader->playerCon()->lastCpIndex()
                                             : playback::kNoTrack;
}

void AudioReadPlayListVC::viewWillAppear(bool animated)
{
    LCHalfScreenVCBase::viewWillAppear(animated);
    const qint64 index = currentIndex();
    if (index < 0 || index >= rowCount()) return;
    QPointer<AudioReadPlayListVC> self(this);
    fnd::dispatch::main([self, index] {
        if (self && index < self->rowCount())
            self->tableView()->scrollToRowAtIndexPath({0, int(index)}, kit::ScrollPosition::Middle,
                                                      false);
    });
}

void AudioReadPlayListVC::reload(qint64 index)
{
    if (!isViewLoaded()) return;
    titleLabel()->setText(QStringLiteral("播放列表(%1)").arg(rowCount()));
    tableView()->reloadData();
    if (index >= 0 && index < rowCount())
        tableView()->scrollToRowAtIndexPath({0, int(index)}, kit::ScrollPosition::Middle, true);
}

void AudioReadPlayListVC::onBackEvent()
{
    if (m_reader)
        m_reader->closePlayList();
    else
        LCHalfScreenVCBase::onBackEvent();
}

void AudioReadPlayListVC::onHeaderBtnEvent(kit::Button *button)
{
    const int mode = AudioReadPlayerCon::playMode();
    const int next = mode >= playback::Loop || mode < 0 ? 0 : mode + 1;
    ReaderServices::current().defaults->set(AudioReadPlayerCon::kPlayModeKey, next);
    button->setTitle(modeTitle());
}

kit::TableViewCell *AudioReadPlayListVC::tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                                        const kit::IndexPath &path)
{
    kit::TableViewCell *cell = table->dequeueReusableCellWithIdentifier(kCellId);
    if (!cell) cell = new kit::TableViewCell(kit::CellStyle::Subtitle, kCellId);
    QFont font(QStringLiteral("HelveticaNeue-Thin"));
    font.setPointSizeF(15);
    cell->textLabel()->setFont(font);
    cell->textLabel()->setText(
        arrBaseData().array().at(path.row)[QStringLiteral("title")].toString());
    cell->setAccessoryType(path.row == currentIndex() ? kit::AccessoryType::Checkmark
                                                      : kit::AccessoryType::None);
    return cell;
}

void AudioReadPlayListVC::tableViewDidSelectRowAtIndexPath(kit::TableView *,
                                                           const kit::IndexPath &path)
{
    if (m_reader) m_reader->playerCon()->gotoRecord(ReadingRecord::chapterStart(path.row));
}
