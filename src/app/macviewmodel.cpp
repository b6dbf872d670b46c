#include "macviewmodel.h"

#include "session/phonesession.h"

MacViewModel::MacViewModel(TransportTimings timings, bool watchForPhones, QObject* parent)
    : QObject(parent)
    , m_session(timings)
{
    // Nothing connects by itself: the state starts empty and every change comes from an
    // operation the user starts.
    QObject::connect(this, &MacViewModel::deviceChanged, this, &MacViewModel::updateCanPasteRemote);
    QObject::connect(this, &MacViewModel::remoteClipboardChanged, this, &MacViewModel::updateCanPasteRemote);
    // Without the phone, an action still asked about has nowhere to go.
    QObject::connect(this, &MacViewModel::deviceChanged, this, [this] {
        if (!m_session.device())
            dropExistingItemQuestion();
    });

    // The transfers relist the panes after they ran.
    m_transfers.setAfterTransfer([this](bool changedFiles) { return m_listingRefresh.afterTransfer(changedFiles); });
    QObject::connect(&m_transfers, &TransferManager::checkReported, this, &MacViewModel::noteCheck);

    QObject::connect(&m_computer, &ComputerBrowser::folderChanged, this, &MacViewModel::localDirectoryChanged);
    QObject::connect(&m_computer, &ComputerBrowser::errorChanged, this, &MacViewModel::localErrorMessageChanged);
    QObject::connect(&m_phoneBrowser, &PhoneBrowser::pathChanged, this, &MacViewModel::remotePathChanged);
    QObject::connect(&m_phoneBrowser, &PhoneBrowser::errorChanged, this, &MacViewModel::remoteErrorMessageChanged);
    QObject::connect(&m_phoneEdits, &PhoneEdits::entriesChanged, this, [this] { setSelectedRemote({}); });
    QObject::connect(&m_phoneEdits, &PhoneEdits::failed, this,
                     [this](const QString& text) { notify(Notice::error(Notice::Source::phoneFiles, text)); });

    // The left pane reopens the folder chosen last time; when that fails it starts empty, without
    // an error, and the folder is tried again at the next launch.
    if (!m_computer.restore())
        m_computer.close();

    listenToSession();
    if (watchForPhones) {
        startWiFiBrowsing();
        startAdbWatching();
    }
}

void MacViewModel::setSelectedLocal(const QStringList& ids)
{
    m_computer.items()->setSelection(ids);
    updateProperty(this, m_selectedLocal, ids, &MacViewModel::selectedLocalChanged);
}

void MacViewModel::setSelectedRemote(const QStringList& ids)
{
    m_phoneBrowser.items()->setSelection(ids);
    updateProperty(this, m_selectedRemote, ids, &MacViewModel::selectedRemoteChanged);
}

void MacViewModel::notify(const Notice& notice)
{
    m_notices << notice;
    if (m_notices.size() == 1)
        emit noticeChanged();
}

void MacViewModel::dismissNotice()
{
    if (m_notices.isEmpty())
        return;
    m_notices.removeFirst();
    emit noticeChanged();
}
