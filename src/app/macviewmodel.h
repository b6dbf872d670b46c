#pragma once

#include "common/updateproperty.h"

#include "app/adbdevicelistmodel.h"
#include "app/existingitemprompt.h"
#include "app/notice.h"
#include "app/phonelistmodel.h"
#include "app/phonerecords.h"
#include "browsing/computerbrowser.h"
#include "browsing/entrylistmodel.h"
#include "browsing/phonebrowser.h"
#include "browsing/listingrefresh.h"
#include "browsing/phoneedits.h"

#include "adb/adbbridge.h"
#include "session/phonesession.h"

#include "transfers/foldersync.h"
#include "transfers/transferentry.h"
#include "transfers/transferjobcontext.h"
#include "transfers/transfermanager.h"
#include "transfers/remotefileoperations.h"
#include "transfers/transferqueue.h"
#include "transfers/sessiontransfers.h"
#include "transfers/transferrequests.h"
#include "transfers/transferverification.h"
#include "transfers/transfertask.h"
#include "transfers/verifyoutcome.h"
#include "transport/deviceinfo.h"
#include "transport/wifideviceinfo.h"
#include "transport/partfile.h"
#include "transport/wifitransport.h"

#include <QCoroQmlTask>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QObject>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>
#include <QVariant>

#include <memory>
#include <optional>

// The window's whole state and every operation on it. One per process; everything runs on the
// GUI thread. Published fields are properties with change signals; the views read them and call
// the operations, and write only the two selections.
class MacViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ConnectedPhone device READ connectedPhone NOTIFY deviceChanged)
    Q_PROPERTY(QString localDirectory READ localDirectoryText NOTIFY localDirectoryChanged)
    Q_PROPERTY(EntryListModel* localItems READ localItems CONSTANT)
    Q_PROPERTY(QStringList selectedLocal READ selectedLocal WRITE setSelectedLocal NOTIFY selectedLocalChanged)
    Q_PROPERTY(QString localErrorMessage READ localErrorMessage NOTIFY localErrorMessageChanged)
    Q_PROPERTY(EntryListModel* remoteItems READ remoteItems CONSTANT)
    Q_PROPERTY(QStringList selectedRemote READ selectedRemote WRITE setSelectedRemote NOTIFY selectedRemoteChanged)
    Q_PROPERTY(QString remoteErrorMessage READ remoteErrorMessage NOTIFY remoteErrorMessageChanged)
    Q_PROPERTY(TaskListModel* tasks READ tasks CONSTANT)
    Q_PROPERTY(QStringList verificationResults READ verificationResults NOTIFY verificationResultsChanged)
    // The phones of the connection menus: found on the network, on a USB link, reached by address.
    Q_PROPERTY(PhoneListModel* networkPhones READ networkPhones CONSTANT)
    Q_PROPERTY(PhoneListModel* cablePhones READ cablePhones CONSTANT)
    Q_PROPERTY(PhoneListModel* addressedPhones READ addressedPhones CONSTANT)
    Q_PROPERTY(bool isConnectingWiFi READ isConnectingWiFi NOTIFY isConnectingWiFiChanged)
    Q_PROPERTY(QString wifiErrorMessage READ wifiErrorMessage NOTIFY wifiErrorMessageChanged)
    Q_PROPERTY(QString wifiBrowseError READ wifiBrowseError NOTIFY wifiBrowseErrorChanged)
    Q_PROPERTY(bool connectedViaUSB READ connectedViaUSB NOTIFY connectedViaUSBChanged)
    // "wifi", "usbBridge" or "adbTunnel": how the transport reaches the phone.
    Q_PROPERTY(QString connectionKind READ connectionKindText NOTIFY deviceChanged)
    Q_PROPERTY(PairingRequest pairingPrompt READ pairingRequest NOTIFY pairingPromptChanged)
    Q_PROPERTY(QString pairingError READ pairingError NOTIFY pairingErrorChanged)
    Q_PROPERTY(AdbDeviceListModel* adbDevices READ adbDeviceModel CONSTANT)
    Q_PROPERTY(QString adbErrorMessage READ adbErrorMessage NOTIFY adbErrorMessageChanged)
    Q_PROPERTY(QString adbUnavailableReason READ adbUnavailableReason NOTIFY adbUnavailableReasonChanged)
    // What the window tells once, the first of those not yet dismissed (an empty text when none).
    Q_PROPERTY(Notice notice READ notice NOTIFY noticeChanged)
    Q_PROPERTY(ExistingItemPrompt existingItem READ existingItemPrompt NOTIFY existingItemChanged)
    Q_PROPERTY(QString remotePath READ remotePath NOTIFY remotePathChanged)
    Q_PROPERTY(bool canPasteRemote READ canPasteRemote NOTIFY canPasteRemoteChanged)
    // Whether there is a folder to go back to on either side.
    Q_PROPERTY(bool hasLocalHistory READ hasLocalHistory NOTIFY localDirectoryChanged)
    Q_PROPERTY(bool hasRemoteHistory READ hasRemoteHistory NOTIFY remotePathChanged)

public:
    using PairingPrompt = PhoneSession::PairingPrompt;

    struct RemoteClipboard
    {
        QList<TransferEntry> entries;
        bool isCut = false;
    };

    // Start-up restores the left pane and, with `watchForPhones` (the window), starts looking for
    // phones: discovery on the network and the adb poll. Tools and tests that reach their phone
    // by address leave both off.
    explicit MacViewModel(TransportTimings timings = {}, bool watchForPhones = false, QObject* parent = nullptr);

    // Published state.
    const std::optional<DeviceInfo>& device() const { return m_session.device(); }
    ConnectedPhone connectedPhone() const { return ConnectedPhone::of(m_session.device()); }
    const std::optional<QString>& localDirectory() const { return m_computer.folder(); }
    QString localDirectoryText() const { return m_computer.folder().value_or(QString()); }
    EntryListModel* localItems() { return m_computer.items(); }
    QStringList selectedLocal() const { return m_selectedLocal; }
    void setSelectedLocal(const QStringList& ids);
    QString localErrorMessage() const { return m_computer.error(); }
    EntryListModel* remoteItems() { return m_phoneBrowser.items(); }
    QStringList selectedRemote() const { return m_selectedRemote; }
    void setSelectedRemote(const QStringList& ids);
    QString remoteErrorMessage() const { return m_phoneBrowser.error(); }
    TaskListModel* tasks() { return m_transfers.tasks(); }
    QStringList verificationResults() const { return m_verificationResults; }
    const QList<WiFiDeviceInfo>& wifiDevices() const { return m_session.phones(); }
    PhoneListModel* networkPhones() { return &m_networkPhones; }
    PhoneListModel* cablePhones() { return &m_cablePhones; }
    PhoneListModel* addressedPhones() { return &m_addressedPhones; }
    bool isConnectingWiFi() const { return m_session.isConnecting(); }
    QString wifiErrorMessage() const { return m_session.connectError(); }
    QString wifiBrowseError() const { return m_session.browseError(); }
    bool connectedViaUSB() const { return m_session.connectedViaUSB(); }
    const std::optional<PairingPrompt>& pairingPrompt() const { return m_session.pairingPrompt(); }
    PairingRequest pairingRequest() const { return PairingRequest::of(m_session.pairingPrompt()); }
    QString pairingError() const { return m_session.pairingError(); }
    const QList<AdbBridge::Device>& adbDevices() const { return m_session.adbDevices(); }
    AdbDeviceListModel* adbDeviceModel() { return &m_adbDevices; }
    QString adbErrorMessage() const { return m_session.adbError(); }
    QString adbUnavailableReason() const { return m_session.adbUnavailableReason(); }
    Notice notice() const { return m_notices.value(0); }
    // Queued behind the notices not yet dismissed.
    void notify(const Notice& notice);
    Q_INVOKABLE void dismissNotice();
    const std::optional<RemoteClipboard>& remoteClipboard() const { return m_remoteClipboard; }

    // Not published: read when the views redraw.
    QString remotePath() const { return m_phoneBrowser.path(); }
    const QStringList& remoteStack() const { return m_phoneBrowser.history(); }
    const QStringList& localStack() const { return m_computer.history(); }
    bool hasLocalHistory() const { return !m_computer.history().isEmpty(); }
    bool hasRemoteHistory() const { return !m_phoneBrowser.history().isEmpty(); }
    const std::optional<QString>& activeScopedURL() const { return m_computer.chosenFolder(); }
    WiFiTransport& wifiTransport() { return m_session.transport(); }
    PhoneSession& session() { return m_session; }
    const QList<TransferEntry>& draggingRemoteEntries() const { return m_draggingRemoteEntries; }

    // Left pane: a folder of this computer. Paths may also be given as file:// URLs.
    Q_INVOKABLE void openSecurityScopedDirectory(const QString& path);
    Q_INVOKABLE void openLocalDirectory(const QString& path);
    Q_INVOKABLE void reloadLocalDirectory();
    // The same listing made on the thread pool, for refreshes the user did not ask for.
    QCoro::Task<void> reloadLocalDirectoryInBackground();
    Q_INVOKABLE void enterLocalDirectory(const QString& path);
    Q_INVOKABLE void navigateLocalTo(const QString& path);
    Q_INVOKABLE void goLocalBack();
    Q_INVOKABLE void goLocalRoot();
    // Folders first, then file-browser order (numeric, case-insensitive); stable.
    static void sortLocalEntries(QList<TransferEntry>& entries);
    // A local path or file:// URL as one clean absolute path, without a trailing "/".
    static QString normalizedPath(const QString& pathOrUrl);

    // Adopts a connection the transport has just made: the phone becomes `device` and the right
    // pane starts over at the root.
    QCoro::Task<void> adoptConnection(DeviceInfo device, bool viaUSB);

    // Phones: discovery, connecting over WiFi or an iPhone's USB link, pairing, disconnecting.
    // None of these throws; failures land in the published error texts.
    Q_INVOKABLE void startWiFiBrowsing();
    QString connectionKindText() const;
    // True when the phone ends up connected. A phone that demands pairing opens the pairing
    // prompt instead; other failures land in wifiErrorMessage, and an earlier phone stays shown.
    QCoro::Task<bool> connectWiFiDevice(WiFiDeviceInfo info, std::optional<QString> pairingCode, bool viaUSB);
    QCoro::Task<bool> submitPairingCode(QString code);
    Q_INVOKABLE void cancelPairing();
    Q_INVOKABLE void disconnectWiFi();
    // A phone named by address joins the list at once (as "HOST:PORT" until it names itself) and
    // is connected; once connected it is remembered across restarts.
    QCoro::Task<bool> connectByAddress(QString host, int port, std::optional<QString> pairingCode);
    // Removes a phone reached by address from the list and the settings; the connection, if
    // any, stays.
    Q_INVOKABLE void forgetPhone(const QString& id);
    // Android phones on a cable, through adb: the 2-second poll of attached devices (every third
    // poll also checks the tunnel's forward), connecting through a new forward, and repairing
    // the tunnel. Every adb run happens off the GUI thread, except removing a forward when a
    // connection ends.
    void startAdbWatching();
    QCoro::Task<bool> connectAndroidDevice(AdbBridge::Device device, std::optional<QString> pairingCode);
    // True when the tunnel is usable afterwards. At most one repair runs at a time; a repair asked
    // for meanwhile is false at once.
    QCoro::Task<bool> healAdbTunnel(bool force);
    // The bridge to use instead of the shared one (tests); before startAdbWatching.
    void setAdbBridge(AdbBridge& bridge) { m_session.setAdbBridge(bridge); }
    const std::optional<QPair<QString, quint16>>& adbForward() const { return m_session.adbForward(); }
    int adbHealthTick() const { return m_session.adbHealthTick(); }
    bool isAdbPolling() const { return m_session.isAdbPolling(); }
    // For the views, which know phones by id. Each hands back the running connection, which ends
    // true when the phone is connected (an id no longer listed ends false at once).
    Q_INVOKABLE QCoro::QmlTask connectPhone(const QString& id, bool viaUSB);
    Q_INVOKABLE QCoro::QmlTask connectAdbDevice(const QString& serial);
    Q_INVOKABLE QCoro::QmlTask sendPairingCode(const QString& code);
    // False when `text` is not an address ("HOST:PORT" or "http://HOST:PORT"); else the
    // connection starts.
    Q_INVOKABLE bool connectAddress(const QString& text);

    // Right pane: the current folder of the phone's file cabin. loadRemoteDirectory never throws;
    // failures land in remoteErrorMessage. The navigation members start the listing and return it
    // already running; callers may await it or drop it.
    QCoro::Task<void> loadRemoteDirectory(QString path);
    QCoro::Task<void> enterRemoteDirectory(TransferEntry entry);
    QCoro::Task<void> goRemoteTo(QString path);
    QCoro::Task<void> goRemoteBack();
    QCoro::Task<void> goRemoteRoot();
    QCoro::Task<void> reloadRemote();
    // For the views, which know rows by id. Each hands back the listing under way.
    Q_INVOKABLE QCoro::QmlTask openRemoteEntry(const QString& entryId);
    Q_INVOKABLE QCoro::QmlTask browseRemotePath(const QString& path);
    Q_INVOKABLE QCoro::QmlTask browseRemoteBack();
    Q_INVOKABLE QCoro::QmlTask browseRemoteRoot();
    Q_INVOKABLE QCoro::QmlTask browseRemoteReload();

    // Remote file operations. None throws; every failure ends in a notice.
    QCoro::Task<void> createRemoteFolder(QString name);
    QCoro::Task<void> renameRemoteEntry(TransferEntry entry, QString newName);
    QCoro::Task<void> deleteRemoteSelection();
    Q_INVOKABLE void stageRemoteSelection(bool cut);
    bool canPasteRemote() const { return m_canPasteRemote; }
    QCoro::Task<void> pasteRemoteEntries(QString directory);
    QCoro::Task<void> copyRemoteEntries(QList<TransferEntry> entries, QString directory);
    QCoro::Task<void> moveRemoteEntries(QList<TransferEntry> entries, QString directory);
    void beginRemoteDrag(const TransferEntry& entry);
    // The drop target takes the dragged entries; the list is empty afterwards.
    QList<TransferEntry> takeDraggingRemoteEntries();
    // For the views, which know rows by id. Each hands back the operation under way.
    Q_INVOKABLE QCoro::QmlTask createFolderOnPhone(const QString& name);
    Q_INVOKABLE QCoro::QmlTask renameOnPhone(const QString& entryId, const QString& newName);
    Q_INVOKABLE QCoro::QmlTask deleteSelectionOnPhone();
    Q_INVOKABLE QCoro::QmlTask pasteOnPhone(const QString& directory);
    Q_INVOKABLE void beginRemoteDrag(const QString& entryId);
    // Both false when no drag of phone entries is under way (the drop is refused).
    Q_INVOKABLE bool dropDraggedRemoteEntries(const QString& directory);
    Q_INVOKABLE bool pullDraggedRemoteEntries();

    // Transfers. Each request makes its task at once and queues the work; the queue runs one
    // transfer at a time, each verified by digests before the next starts. Where items would
    // replace something at the target (what the other pane lists), the window asks first
    // (existingItem): nothing of the action is queued until every such item has its answer.
    Q_INVOKABLE void pushSelected();
    Q_INVOKABLE void pullSelected();
    Q_INVOKABLE void pushURLs(const QStringList& paths);
    void pull(const QList<TransferEntry>& entries);
    ExistingItemPrompt existingItemPrompt() const;
    // "replace", "skip" or "keepBoth" for the item asked about, or for it and the rest.
    Q_INVOKABLE void answerExistingItem(const QString& choice, bool forAllRemaining);
    // The whole action is dropped: nothing of it is queued.
    Q_INVOKABLE void dropExistingItemQuestion();
    Q_INVOKABLE void clearFinishedTasks();
    // Stops a waiting or running transfer: a waiting one never starts; a running one stops its
    // request at once, keeps nothing half-written on this computer and ends failed with "已取消".
    Q_INVOKABLE void cancelTask(const QString& taskId);
    // Every unfinished transfer, the waiting ones first (the command line on Ctrl+C).
    void cancelAllTasks();
    TransferQueue& transferQueue() { return m_transfers.queue(); }
    TransferManager& transfers() { return m_transfers; }
    static constexpr int maxVerificationResults = 50;

    // Folder sync: the two sides' digest maps are compared and only files missing or different
    // on the receiving side are sent, then checked. Files found only on the receiving side are
    // reported, and removed only with `removeExtras`, after the check has passed.
    // `localRoot` and `remoteRoot` are the same folder on the two sides.
    void syncFolder(FolderSync::Direction direction, QString localRoot, QString remoteRoot, bool removeExtras);
    // For the views: a folder of the left pane into the phone's current folder, or a phone
    // folder (by entry id) into the left pane's folder.
    Q_INVOKABLE void syncLocalFolderToPhone(const QString& localPath, bool removeExtras);
    Q_INVOKABLE void syncRemoteFolderToComputer(const QString& entryId, bool removeExtras);
    // Runs what a failed row offers (its followUpTitle): "继续" syncs the same folders in the
    // same direction, so only what is missing or different goes; a full push or pull sends all.
    Q_INVOKABLE void followUpTask(const QString& taskId);

    // How far a file-by-file folder pull walks the phone's folders (tests make them small).
    void setFolderWalkLimits(TransferJobContext::FolderWalkLimits limits) { m_transfers.setFolderWalkLimits(limits); }

signals:
    void deviceChanged();
    void localDirectoryChanged();
    void selectedLocalChanged();
    void localErrorMessageChanged();
    void selectedRemoteChanged();
    void remoteErrorMessageChanged();
    void verificationResultsChanged();
    void wifiDevicesChanged();
    void isConnectingWiFiChanged();
    void wifiErrorMessageChanged();
    void wifiBrowseErrorChanged();
    void connectedViaUSBChanged();
    void pairingPromptChanged();
    void pairingErrorChanged();
    void adbDevicesChanged();
    void adbErrorMessageChanged();
    void adbUnavailableReasonChanged();
    void noticeChanged();
    void existingItemChanged();
    void remoteClipboardChanged();
    void remotePathChanged();
    void canPasteRemoteChanged();

private:
    void updateCanPasteRemote();
    std::optional<TransferEntry> remoteEntryWithId(const QString& id) const;
    // What a view's call gets back when there was nothing to start.
    static QCoro::Task<void> nothingStarted() { co_return; }
    static QCoro::Task<bool> notConnected() { co_return false; }
    QList<TransferEntry> selectedRemoteEntries() const;

    // Transfers.
    // Passes the phone session's changes on as this view model's.
    void listenToSession();
    // Waits for a connection attempt; a phone just connected starts the right pane at its root.
    QCoro::Task<bool> showNewPhoneIf(QCoro::Task<bool> connecting);
    QCoro::Task<void> showNewPhone();
    // Keeps the latest check reports for the window.
    void noteCheck(const QString& line);

    // The services, then the window's own state.
    PhoneSession m_session;
    ComputerBrowser m_computer;
    PhoneBrowser m_phoneBrowser{m_session.transport()};
    SessionTransfers m_sessionTransfers{m_session};
    TransferManager& m_transfers = m_sessionTransfers.manager();
    TransferRequests& m_requests = m_sessionTransfers.requests();
    RemoteFileOperations m_remoteOperations{m_session.transport()};
    PhoneEdits m_phoneEdits{m_remoteOperations, m_phoneBrowser};
    ListingRefresh m_listingRefresh{m_computer, m_phoneBrowser, m_transfers.queue(),
                                    [this] { return m_session.device().has_value(); }};
    PhoneListModel m_networkPhones{[](const WiFiDeviceInfo& phone) { return !phone.usbOnly; }};
    PhoneListModel m_cablePhones{[](const WiFiDeviceInfo& phone) { return phone.isUSB; }};
    PhoneListModel m_addressedPhones{[](const WiFiDeviceInfo& phone) { return !phone.endpoint.isService(); }};
    AdbDeviceListModel m_adbDevices;
    QStringList m_selectedLocal;
    QStringList m_selectedRemote;
    QStringList m_verificationResults;
    QList<Notice> m_notices;
    // An action waiting for the answers about items that would replace something: which way it
    // goes, and what starts item `index` once all are answered.
    struct PendingTransfer
    {
        ExistingItemsQuestion question;
        bool toPhone = false;
        std::function<void(qsizetype index, ExistingTarget choice)> start;
    };
    std::optional<PendingTransfer> m_pendingTransfer;
    void transferAsking(QList<ExistingItemsQuestion::Item> items, bool toPhone,
                        std::function<void(qsizetype index, ExistingTarget choice)> start);
    void startPendingTransferIfSettled();
    void pushPaths(const QStringList& paths);
    std::optional<RemoteClipboard> m_remoteClipboard;
    QList<TransferEntry> m_draggingRemoteEntries;
    bool m_canPasteRemote = false;
};
