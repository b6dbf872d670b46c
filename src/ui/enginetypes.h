/*
 * Registers existing C++ types under the Zorvane QML module through foreign declarations, so the
 * types themselves carry no QML macros. `ViewModel` is a singleton whose factory returns the one
 * static pointer that must be set before a window loads. Every other type is uncreatable: QML may
 * name it and read instances handed to it, and an attempt to create one fails with the given
 * message. The gadget value types take lower-case names, as QML requires for value types.
 */
#pragma once

#include "app/adbdevicelistmodel.h"
#include "app/macviewmodel.h"
#include "app/phonelistmodel.h"
#include "browsing/entrylistmodel.h"
#include "transfers/tasklistmodel.h"
#include "transfers/transfertask.h"

#include <QJSEngine>
#include <QQmlEngine>

// The engine's types as the views know them, in the Zorvane module: the window's view model as
// the singleton `ViewModel` (the one the application made), its list models and a transfer's task.

struct ViewModelForeign
{
    Q_GADGET
    QML_FOREIGN(MacViewModel)
    QML_NAMED_ELEMENT(ViewModel)
    QML_SINGLETON

public:
    // The view model the next window is loaded with.
    static inline MacViewModel* instance = nullptr;

    // The engine calls this once per engine, so every window's engine gets the same view model.
    // CppOwnership keeps an engine's garbage collector from deleting it when the window closes. If
    // `instance` was not set first, the views get null.
    static MacViewModel* create(QQmlEngine*, QJSEngine*)
    {
        // The application owns it, not the engine.
        QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
        return instance;
    }
};

// QML may use the name for property types and signal arguments; constructing one in QML raises
// "made by the transfer manager".
struct TransferTaskForeign
{
    Q_GADGET
    QML_FOREIGN(TransferTask)
    QML_NAMED_ELEMENT(TransferTask)
    QML_UNCREATABLE("made by the transfer manager")
};

struct TransferEntryForeign
{
    // A gadget value type: QML receives copies of the entry, and changing such a copy changes
    // nothing in the list model.
    Q_GADGET
    QML_FOREIGN(TransferEntry)
    QML_NAMED_ELEMENT(transferEntry)
    QML_UNCREATABLE("read from the list models")
};

struct PhoneListModelForeign
{
    Q_GADGET
    QML_FOREIGN(PhoneListModel)
    QML_NAMED_ELEMENT(PhoneListModel)
    QML_UNCREATABLE("made by the view model")
};

struct PhoneRowForeign
{
    Q_GADGET
    QML_FOREIGN(PhoneRow)
    QML_NAMED_ELEMENT(phoneRow)
    QML_UNCREATABLE("read from the phone lists")
};

struct AdbDeviceListModelForeign
{
    Q_GADGET
    QML_FOREIGN(AdbDeviceListModel)
    QML_NAMED_ELEMENT(AdbDeviceListModel)
    QML_UNCREATABLE("made by the view model")
};

struct AdbDeviceRowForeign
{
    Q_GADGET
    QML_FOREIGN(AdbDeviceRow)
    QML_NAMED_ELEMENT(adbDeviceRow)
    QML_UNCREATABLE("read from the device list")
};

struct ConnectedPhoneForeign
{
    Q_GADGET
    QML_FOREIGN(ConnectedPhone)
    QML_NAMED_ELEMENT(connectedPhone)
    QML_UNCREATABLE("told by the view model")
};

struct PairingRequestForeign
{
    Q_GADGET
    QML_FOREIGN(PairingRequest)
    QML_NAMED_ELEMENT(pairingRequest)
    QML_UNCREATABLE("told by the view model")
};

struct ExistingItemPromptForeign
{
    Q_GADGET
    QML_FOREIGN(ExistingItemPrompt)
    QML_NAMED_ELEMENT(existingItemPrompt)
    QML_UNCREATABLE("told by the view model")
};

struct NoticeForeign
{
    Q_GADGET
    QML_FOREIGN(Notice)
    QML_NAMED_ELEMENT(notice)
    QML_UNCREATABLE("told by the view model")
};

struct EntryListModelForeign
{
    Q_GADGET
    QML_FOREIGN(EntryListModel)
    QML_NAMED_ELEMENT(EntryListModel)
    QML_UNCREATABLE("made by the browsers")
};

struct TaskListModelForeign
{
    Q_GADGET
    QML_FOREIGN(TaskListModel)
    QML_NAMED_ELEMENT(TaskListModel)
    QML_UNCREATABLE("made by the transfer manager")
};
