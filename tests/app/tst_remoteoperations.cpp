/*
 * Drives a MacViewModel against a real phone process that serves a temporary folder tree. It
 * checks folder creation, rename, delete, copy, cut and paste, drag and drop, and the notice
 * queue, both in the view model and on disk under the phone's root. Each test builds its own tree
 * through startPhone, which starts the process, fills the tree and connects a fresh view model;
 * init drops the previous pair first. Fault arguments make chosen phone endpoints fail, so a test
 * can tell a refusal made locally from one the phone returned.
 */
#include "phonefixture.h"
#include "phoneprocess.h"
#include "scopedsettings.h"
#include "taskrunner.h"

#include "transport/transporterror.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using namespace phonefixture;

class RemoteOperationsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void createFolder_data();
    void createFolder();
    void failedCreateKeepsTheListing();
    void noticesWaitTheirTurn();
    void rename_data();
    void rename();
    void renameInTheCurrentFolder();
    void renameStaysInTheEntrysFolder();
    void deleteGoesOnPastAFailure();
    void pasteIntoOwnSubfolderIsRefused();
    void moveIntoSameFolderIsSkippedCopyMakesACopy();
    void copyAndCutPasteThenClipboardIsEmpty_data();
    void copyAndCutPasteThenClipboardIsEmpty();
    void stagingNothingKeepsTheClipboard();
    void canPasteNeedsAPhone();
    void dragTakesSelectionOrJustTheRow();
    void operationsWithoutPhoneDoNothing();

private:
    ScopedSettings m_settings;
    std::unique_ptr<PhoneProcess> m_phone;
    // Declared after m_phone, so on destruction the view model goes first and never outlives the
    // process it talks to.
    std::unique_ptr<MacViewModel> m_viewModel;

    bool startPhone(const QStringList& tree, const QStringList& args = {});
    // Remote paths start with '/', so joining one onto the phone's root gives the matching local
    // file or folder.
    bool exists(const QString& remotePath) const { return QFileInfo::exists(m_phone->root() + remotePath); }
};

void RemoteOperationsTest::init()
{
    // The view model is reset before the phone for the same reason as the member order: it must
    // not be left pointing at a dead process between tests.
    m_viewModel.reset();
    m_phone.reset();
}

// Returns false after logging why if the process fails to start or the view model can't connect.
// On success, m_phone and m_viewModel hold the new connected pair.
bool RemoteOperationsTest::startPhone(const QStringList& tree, const QStringList& args)
{
    m_phone = std::make_unique<PhoneProcess>();
    if (!m_phone->start(args)) {
        qWarning("%s", qPrintable(m_phone->errorText()));
        return false;
    }
    // The tree is made under root() once the process has started, and before connecting, so the
    // first listing the connection loads already contains it.
    makeTree(m_phone->root(), tree);
    m_viewModel = std::make_unique<MacViewModel>();
    QString failure;
    if (!phonefixture::connect(*m_viewModel, *m_phone, &failure)) {
        qWarning("%s", qPrintable(failure));
        return false;
    }
    return true;
}

// Each row gives the typed text, the path expected to appear under /Inside, and the exact notice
// text, where empty means no notice.
void RemoteOperationsTest::createFolder_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("created"); // remote path, or empty when nothing may appear
    QTest::addColumn<QString>("error");

    QTest::newRow("plain") << "New"
                           << "/Inside/New"
                           << "";
    QTest::newRow("trimmed") << "  My Folder \n"
                             << "/Inside/My Folder"
                             << "";
    // Only spaces trims to nothing, which gives no folder and no notice: a silent no-op, not an
    // error.
    QTest::newRow("only spaces") << "   "
                                 << ""
                                 << "";
    QTest::newRow("slash") << "a/b"
                           << ""
                           << "名称不能包含「/」";
    QTest::newRow("slash after trimming") << " /x "
                                          << ""
                                          << "名称不能包含「/」";
    // Trimming " . " gives ".", so this row shows that the dot rule is checked on the trimmed
    // name.
    QTest::newRow("parent") << ".."
                            << ""
                            << "名称不能是「.」或「..」";
    QTest::newRow("itself") << " . "
                            << ""
                            << "名称不能是「.」或「..」";
}

void RemoteOperationsTest::createFolder()
{
    QFETCH(QString, typed);
    QFETCH(QString, created);
    QFETCH(QString, error);
    // Any request that reaches the phone's /mkdir fails, so a refusal made before contacting the
    // phone shows as its own text and not as the phone's answer.
    const QStringList faults = created.isEmpty() ? QStringList{"--fault", "/mkdir:status:500"} : QStringList{};
    QVERIFY(startPhone({"Inside/"}, faults));
    MacViewModel& vm = *m_viewModel;
    // New folders go into the pane's current folder, so moving to /Inside first places them there.
    runTask(vm.goRemoteTo("/Inside"));

    runTask(vm.createRemoteFolder(typed));
    QCOMPARE(vm.notice().text, error);
    // This holds both ways: /Inside is empty exactly when no folder was expected.
    QCOMPARE(QDir(m_phone->root() + "/Inside").isEmpty(), created.isEmpty());
    if (!created.isEmpty()) {
        QVERIFY(QFileInfo(m_phone->root() + created).isDir());
        // The listing is reloaded after a create, and folder ids end in '/'.
        QCOMPARE(remoteIds(vm), QStringList{created + "/"});
    }
}

void RemoteOperationsTest::failedCreateKeepsTheListing()
{
    QVERIFY(startPhone({"Taken/"}));
    MacViewModel& vm = *m_viewModel;
    // Counting model resets proves that a failed create neither reloads nor clears the listing.
    QSignalSpy resets(vm.remoteItems(), &QAbstractItemModel::modelReset);
    runTask(vm.createRemoteFolder("Taken"));
    // Taken already exists, so the phone answers 409; the notice is the connection label followed
    // by the failure text.
    QCOMPARE(vm.notice().text, vm.wifiTransport().connectionLabel() + QStringLiteral(" 建目录失败（HTTP 409）"));
    QCOMPARE(resets.size(), 0);
}

// Failures told while one is still shown wait behind it, each from where it came.
void RemoteOperationsTest::noticesWaitTheirTurn()
{
    QVERIFY(startPhone({"Taken/", "Also/"}));
    MacViewModel& vm = *m_viewModel;
    QSignalSpy changed(&vm, &MacViewModel::noticeChanged);
    runTask(vm.createRemoteFolder("Taken"));
    runTask(vm.createRemoteFolder("Also"));
    // Only the first failure emits noticeChanged; the second waits in the queue without a signal.
    QCOMPARE(changed.size(), 1);
    QVERIFY(vm.notice().text.contains("409"));
    QCOMPARE(vm.notice().source, Notice::Source::phoneFiles);
    QCOMPARE(vm.notice().severity, Notice::Severity::error);

    // Dismissing brings up the queued failure and emits again.
    vm.dismissNotice();
    QCOMPARE(changed.size(), 2);
    QVERIFY(vm.notice().text.contains("409"));
    vm.dismissNotice();
    QVERIFY(vm.notice().text.isEmpty());
    vm.dismissNotice(); // nothing left: nothing told
    // Three signals: the first notice, the queued one shown, and the clear to empty. The last
    // dismiss added none.
    QCOMPARE(changed.size(), 3);
}

void RemoteOperationsTest::rename_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("listing");
    QTest::addColumn<QString>("error");

    // The leading and trailing spaces are trimmed, so the file becomes b.txt.
    QTest::newRow("new name, trimmed") << " b.txt " << QStringList{"/A/", "/b.txt"} << "";
    QTest::newRow("same name does nothing") << "a.txt" << QStringList{"/A/", "/a.txt"} << "";
    QTest::newRow("same name after trimming") << "  a.txt\t" << QStringList{"/A/", "/a.txt"} << "";
    QTest::newRow("empty does nothing") << "  " << QStringList{"/A/", "/a.txt"} << "";
    QTest::newRow("slash") << "A/a.txt" << QStringList{"/A/", "/a.txt"} << "名称不能包含「/」";
    QTest::newRow("parent") << ".." << QStringList{"/A/", "/a.txt"} << "名称不能是「.」或「..」";
    // Renaming a.txt to A collides with the existing folder A, and the phone's 409 comes back as
    // the shared remote-operation description.
    QTest::newRow("name taken") << "A" << QStringList{"/A/", "/a.txt"}
                                << remoteOperationError("重命名", 409).description();
}

void RemoteOperationsTest::rename()
{
    QFETCH(QString, typed);
    QFETCH(QString, error);
    QVERIFY(startPhone({"A/", "a.txt"}));
    MacViewModel& vm = *m_viewModel;
    vm.setSelectedRemote({"/a.txt"});
    // Doing nothing means not asking the phone: the phone is gone for the cases that must not ask.
    QFETCH(QStringList, listing);
    // The phone is asked only by a rename that succeeds (b.txt appears) or fails with a phone
    // error. The name-rule texts share their opening characters, and no-op rows (same name, blank)
    // have no error.
    const bool asksPhone = listing.contains("/b.txt") || (!error.isEmpty() && !error.startsWith("名称"));
    if (!asksPhone)
        m_phone->kill();

    runTask(vm.renameRemoteEntry(remoteEntry(vm, "/a.txt"), typed));
    QCOMPARE(vm.notice().text, error);
    QTEST(remoteIds(vm), "listing");
    // The selection is cleared only by a rename that actually happened; no-ops and refusals keep
    // it.
    QCOMPARE(vm.selectedRemote().isEmpty(), listing.contains("/b.txt"));
}

void RemoteOperationsTest::renameInTheCurrentFolder()
{
    QVERIFY(startPhone({"A/x.txt", "A/Sub/"}));
    MacViewModel& vm = *m_viewModel;
    runTask(vm.goRemoteTo("/A"));
    vm.setSelectedRemote({"/A/x.txt"});

    // The new name is trimmed and may hold inner spaces and non-ASCII characters.
    runTask(vm.renameRemoteEntry(remoteEntry(vm, "/A/x.txt"), "  新 名.txt \n"));
    QCOMPARE(vm.notice().text, QString());
    QVERIFY(exists("/A/新 名.txt"));
    QVERIFY(!exists("/A/x.txt"));
    QCOMPARE(vm.selectedRemote(), QStringList{});
    QVERIFY(remoteIds(vm).contains("/A/新 名.txt"));

    // A folder entry's id ends in '/', and the rename keeps it a folder in the same parent.
    runTask(vm.renameRemoteEntry(remoteEntry(vm, "/A/Sub/"), "Renamed"));
    QVERIFY(exists("/A/Renamed/"));
}

void RemoteOperationsTest::renameStaysInTheEntrysFolder()
{
    // The entry was picked in /A, then the pane moved on to /B before the rename was sent.
    QVERIFY(startPhone({"A/x.txt", "A/Sub/", "B/"}));
    MacViewModel& vm = *m_viewModel;
    runTask(vm.goRemoteTo("/A"));
    // Both entries are captured while /A is listed; each rename must use the entry's own folder,
    // not the folder the pane shows when the rename runs.
    const TransferEntry file = remoteEntry(vm, "/A/x.txt");
    const TransferEntry folder = remoteEntry(vm, "/A/Sub/");
    runTask(vm.goRemoteTo("/B"));

    runTask(vm.renameRemoteEntry(file, "y.txt"));
    runTask(vm.renameRemoteEntry(folder, "Sub2"));
    QCOMPARE(vm.notice().text, QString());
    QVERIFY(exists("/A/y.txt"));
    QVERIFY(exists("/A/Sub2/"));
    QVERIFY(!exists("/B/y.txt"));
    QVERIFY(!exists("/B/Sub2"));
}

void RemoteOperationsTest::deleteGoesOnPastAFailure()
{
    QVERIFY(startPhone({"A/inner.txt", "b.txt", "c.txt", "kept.txt"}));
    MacViewModel& vm = *m_viewModel;
    // The selection is given out of listing order and includes an id that is not listed; that id
    // produces no notice.
    vm.setSelectedRemote({"/c.txt", "/b.txt", "/A/", "/not-listed.txt"});
    // The second entry vanishes behind the pane's back; the phone answers 404 for it.
    QVERIFY(QFile::remove(m_phone->root() + "/b.txt"));

    runTask(vm.deleteRemoteSelection());
    // Only b.txt's 404 is reported, prefixed by its name, and the other deletes still ran.
    QCOMPARE(vm.notice().text, "b.txt：" + remoteOperationError("删除", 404).description());
    // A folder with contents is removed whole.
    QVERIFY(!exists("/A"));
    QVERIFY(!exists("/c.txt"));
    // The listing is reloaded after the batch, and the selection is cleared.
    QCOMPARE(remoteIds(vm), QStringList{"/kept.txt"});
    QCOMPARE(vm.selectedRemote(), QStringList{});
}

void RemoteOperationsTest::pasteIntoOwnSubfolderIsRefused()
{
    QVERIFY(startPhone({"A/B/", "AB/"}));
    MacViewModel& vm = *m_viewModel;
    vm.setSelectedRemote({"/A/"});
    // Passing true stages a cut; false stages a copy.
    vm.stageRemoteSelection(true);

    // /A/B/ lies inside the staged /A/, so the paste is refused before anything moves.
    runTask(vm.pasteRemoteEntries("/A/B/"));
    QCOMPARE(vm.notice().text, QStringLiteral("A：目标不能是自身或其子目录"));
    QVERIFY(QFileInfo(m_phone->root() + "/A/B").isDir());
    // A refused paste still empties the clipboard.
    QVERIFY(!vm.remoteClipboard());

    // Into itself too; but a sibling that merely starts with the same letters is fine.
    vm.dismissNotice();
    vm.setSelectedRemote({"/A/"});
    vm.stageRemoteSelection(false);
    // A copy into /A itself, written without a trailing slash, is refused the same way.
    runTask(vm.pasteRemoteEntries("/A"));
    QCOMPARE(vm.notice().text, QStringLiteral("A：目标不能是自身或其子目录"));
    vm.dismissNotice();
    vm.setSelectedRemote({"/A/"});
    vm.stageRemoteSelection(true);
    // /AB/ starts with "/A" but is not under "/A/", so the check must compare whole path
    // components.
    runTask(vm.pasteRemoteEntries("/AB/"));
    QCOMPARE(vm.notice().text, QString());
    QVERIFY(exists("/AB/A/B"));
}

void RemoteOperationsTest::moveIntoSameFolderIsSkippedCopyMakesACopy()
{
    // Every rename fails on the phone, so a move that reached it could not pass unnoticed.
    QVERIFY(startPhone({"A/x.txt"}, {"--fault", "/rename:status:500"}));
    MacViewModel& vm = *m_viewModel;
    runTask(vm.goRemoteTo("/A"));
    const QList<TransferEntry> entries{remoteEntry(vm, "/A/x.txt")};

    // A move into the folder the entry already sits in, written with or without a trailing slash,
    // is skipped without a request; otherwise the rename fault would show.
    runTask(vm.moveRemoteEntries(entries, "/A"));
    QCOMPARE(vm.notice().text, QString());
    runTask(vm.moveRemoteEntries(entries, "/A/"));
    QCOMPARE(vm.notice().text, QString());
    QVERIFY(exists("/A/x.txt"));

    // Copied where it is, it becomes a copy beside the original.
    runTask(vm.copyRemoteEntries(entries, "/A"));
    QCOMPARE(vm.notice().text, QString());
    QVERIFY(exists("/A/x.txt"));
    // Copying in place gives the copy a suffixed name before the extension.
    QVERIFY(exists("/A/x 副本.txt"));
}

void RemoteOperationsTest::copyAndCutPasteThenClipboardIsEmpty_data()
{
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QString>("phoneArg");
    QTest::addColumn<QString>("error");

    QTest::newRow("copy") << false << ""
                          << "";
    QTest::newRow("cut") << true << ""
                         << "";
    // Both entries fail, and their errors are joined by newlines in pane order, F2 before f1.txt.
    QTest::newRow("copy failing") << false << "/copy:status:500"
                                  << QString("F2：%1\nf1.txt：%1").arg(remoteOperationError("复制", 500).description());
    // A cut is carried out as renames on the phone, so failing /rename makes the cut fail.
    QTest::newRow("cut failing")
        << true << "/rename:status:500"
        << QString("F2：%1\nf1.txt：%1").arg(remoteOperationError("重命名", 500).description());
}

void RemoteOperationsTest::copyAndCutPasteThenClipboardIsEmpty()
{
    QFETCH(bool, cut);
    QFETCH(QString, phoneArg);
    QFETCH(QString, error);
    const QStringList args = phoneArg.isEmpty() ? QStringList{} : QStringList{"--fault", phoneArg};
    QVERIFY(startPhone({"F2/in.txt", "f1.txt", "Target/"}, args));
    MacViewModel& vm = *m_viewModel;
    vm.setSelectedRemote({"/f1.txt", "/F2/"});
    QSignalSpy clipboardChanges(&vm, &MacViewModel::remoteClipboardChanged);
    vm.stageRemoteSelection(cut);
    // Staging emits remoteClipboardChanged exactly once.
    QCOMPARE(clipboardChanges.size(), 1);
    QVERIFY(vm.remoteClipboard());
    // Entries are kept in the pane's order, not the order they were selected in.
    QCOMPARE(vm.remoteClipboard()->entries.first().id, QStringLiteral("/F2/"));
    QCOMPARE(vm.remoteClipboard()->isCut, cut);
    // Staging leaves the selection as it was.
    QCOMPARE(vm.selectedRemote().size(), 2);

    runTask(vm.goRemoteTo("/Target"));
    runTask(vm.pasteRemoteEntries("/Target"));
    // Whether the paste succeeded or failed, the clipboard is emptied and pasting is no longer
    // possible.
    QVERIFY(!vm.remoteClipboard());
    QVERIFY(!vm.canPasteRemote());
    QCOMPARE(vm.notice().text, error);
    if (error.isEmpty()) {
        QCOMPARE(remoteIds(vm), (QStringList{"/Target/F2/", "/Target/f1.txt"}));
        QVERIFY(exists("/Target/F2/in.txt"));
        QCOMPARE(exists("/f1.txt"), !cut);
        QCOMPARE(exists("/F2/in.txt"), !cut);
    } else {
        // On failure the target folder stays empty.
        QCOMPARE(remoteIds(vm), QStringList{});
    }
}

void RemoteOperationsTest::stagingNothingKeepsTheClipboard()
{
    QVERIFY(startPhone({"a.txt"}));
    MacViewModel& vm = *m_viewModel;
    vm.setSelectedRemote({"/a.txt"});
    vm.stageRemoteSelection(false);
    vm.setSelectedRemote({"/not-listed.txt"});
    // The new selection names nothing in the listing, so staging it changes nothing: the earlier
    // copy of a.txt stays and is still not a cut.
    vm.stageRemoteSelection(true);
    QVERIFY(vm.remoteClipboard());
    QCOMPARE(vm.remoteClipboard()->isCut, false);
    QCOMPARE(vm.remoteClipboard()->entries.size(), 1);
}

void RemoteOperationsTest::canPasteNeedsAPhone()
{
    m_phone = std::make_unique<PhoneProcess>();
    QVERIFY2(m_phone->start(), qPrintable(m_phone->errorText()));
    makeTree(m_phone->root(), {"a.txt", "Dir/"});
    // A local view model, not the fixture one, so it is never given a phone through
    // phonefixture::connect.
    MacViewModel vm;
    // The transport reaches the phone, but the view model has no phone yet.
    const DeviceInfo device =
        runTask(vm.wifiTransport().connect(m_phone->host(), m_phone->port(), "stand-in", "WiFi", std::nullopt));
    runTask(vm.loadRemoteDirectory("/"));
    vm.setSelectedRemote({"/a.txt"});
    QSignalSpy changes(&vm, &MacViewModel::canPasteRemoteChanged);
    vm.stageRemoteSelection(false);
    QVERIFY(vm.remoteClipboard());
    // A staged clipboard alone is not enough, and the Qt property reports the same value as the
    // getter.
    QCOMPARE(vm.canPasteRemote(), false);
    QCOMPARE(vm.property("canPasteRemote").toBool(), false);

    // A paste without a phone sends nothing, and still ends the clipboard.
    runTask(vm.pasteRemoteEntries("/Dir"));
    QVERIFY(!vm.remoteClipboard());
    QVERIFY(!exists("/Dir/a.txt"));
    // The clipboard emptied, but canPasteRemote was false before and after, so no change signal
    // was emitted.
    QCOMPARE(changes.size(), 0);

    vm.stageRemoteSelection(false);
    // Adopting the device gives the view model its phone; with a clipboard staged, canPasteRemote
    // turns true and emits once.
    runTask(vm.adoptConnection(device, false));
    QCOMPARE(vm.canPasteRemote(), true);
    QCOMPARE(changes.size(), 1);
    // Clearing the selection shows that paste takes its entries from the clipboard, not from the
    // current selection.
    vm.setSelectedRemote({});
    runTask(vm.pasteRemoteEntries("/Dir"));
    QVERIFY(exists("/Dir/a.txt"));
    QCOMPARE(vm.canPasteRemote(), false);
    QCOMPARE(changes.size(), 2);
}

void RemoteOperationsTest::dragTakesSelectionOrJustTheRow()
{
    QVERIFY(startPhone({"Dest/", "a.txt", "b.txt", "c.txt"}));
    MacViewModel& vm = *m_viewModel;
    vm.setSelectedRemote({"/c.txt", "/a.txt"});

    // Dragging an unselected row takes only that row and leaves the selection untouched.
    vm.beginRemoteDrag(remoteEntry(vm, "/b.txt"));
    QCOMPARE(vm.draggingRemoteEntries(), QList<TransferEntry>{remoteEntry(vm, "/b.txt")});
    QCOMPARE(vm.selectedRemote(), (QStringList{"/c.txt", "/a.txt"}));

    // Dragging a selected row, given here by id, takes the whole selection in pane order, a before
    // c.
    vm.beginRemoteDrag("/c.txt");
    QCOMPARE(vm.draggingRemoteEntries(), (QList<TransferEntry>{remoteEntry(vm, "/a.txt"), remoteEntry(vm, "/c.txt")}));

    // Dropped on a folder row: the dragged entries move there and the drag is over.
    vm.dropDraggedRemoteEntries("/Dest/");
    QVERIFY(vm.draggingRemoteEntries().isEmpty());
    QTRY_VERIFY(exists("/Dest/a.txt") && exists("/Dest/c.txt"));
    QTRY_COMPARE(remoteIds(vm), (QStringList{"/Dest/", "/b.txt"}));
    QCOMPARE(vm.notice().text, QString());
}

void RemoteOperationsTest::operationsWithoutPhoneDoNothing()
{
    // A default view model has no phone, so every operation returns quietly, even a folder name
    // that breaks the slash rule.
    MacViewModel vm;
    TransferEntry entry;
    entry.id = "/a.txt";
    entry.name = "a.txt";
    entry.source = TransferEntry::Source::device;
    runTask(vm.createRemoteFolder("New"));
    runTask(vm.createRemoteFolder("a/b"));
    runTask(vm.renameRemoteEntry(entry, "b.txt"));
    runTask(vm.copyRemoteEntries({entry}, "/Dir"));
    runTask(vm.moveRemoteEntries({entry}, "/Dir"));
    runTask(vm.deleteRemoteSelection());
    QCOMPARE(vm.notice().text, QString());
    QCOMPARE(vm.remoteErrorMessage(), QString());
}

// Runs the tests without creating a GUI application.
QTEST_GUILESS_MAIN(RemoteOperationsTest)
#include "tst_remoteoperations.moc"
