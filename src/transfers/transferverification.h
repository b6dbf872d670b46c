#pragma once

#include "verifyoutcome.h"

#include "common/digesttree.h"

#include <QCoroTask>
#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class WiFiTransport;

// Compares SHA-256 digests of a transferred file or folder on this computer and on the phone.
// Local digests are computed on the thread pool, so a large file never stalls the window. No
// check ever fails: every problem is an outcome.
namespace TransferVerification {

QCoro::Task<VerifyOutcome> verifyFile(WiFiTransport& transport, QString localPath, QString remotePath);
// The check of a pushed file: this computer's side is read from the very file that was sent, still
// open, so a name taken by another file meanwhile changes nothing.
QCoro::Task<VerifyOutcome> verifyFile(WiFiTransport& transport, std::shared_ptr<QFile> sent, QString remotePath);

// The phone's side of a file check: its digest, none when it offers none, or the request's
// error text.
struct PhoneFile
{
    std::optional<QString> digest;
    std::optional<QString> requestError;
};
QCoro::Task<PhoneFile> askPhoneFile(WiFiTransport& transport, QString remotePath);

// A file check whose sides are both known: this computer's digest (none when it could not be
// made) and the phone's answer.
VerifyOutcome compareFile(const std::optional<QString>& local, const PhoneFile& phone);

// The phone's side of a folder check: its tree as the phone wrote it, none when it offers no
// digests, or the request's error text.
struct PhoneTree
{
    std::optional<DigestTree> tree;
    std::optional<QString> requestError;
};
QCoro::Task<PhoneTree> askPhoneTree(WiFiTransport& transport, QString remoteRoot);

// Which side's files must all be on the other, with the same bytes: after a push, those sent
// (the phone may hold more); after a pull, the phone's (this computer may hold more).
enum class Reference { ours, phone };

// A folder check, and the phone's tree with this computer's paths (empty when there was none):
// what passed can be told file by file.
struct TreeCheck
{
    VerifyOutcome outcome;
    DigestTree phone;
};

// `ours`: path below the folder → digest of what was sent or written. The phone's paths are
// aligned with ours (see PhoneTreePaths; an unsafe one fails the check, naming it), then the items
// a walk of the folder leaves out (hidden ones, "__MACOSX") are left out of both. Blocking: hundreds
// of thousands of paths are for the thread pool (see verifyTreeDigests).
TreeCheck checkTree(const DigestTree& ours, PhoneTree phone, const QString& folderName, Reference reference);
QCoro::Task<TreeCheck> verifyTreeDigests(DigestTree ours, PhoneTree phone, QString folderName, Reference reference);
// The same when this computer's side is its folder as it is now, hashed (as a folder push walks it:
// no links, no "__MACOSX") while the phone is asked.
QCoro::Task<VerifyOutcome> verifyTree(WiFiTransport& transport, QString localRoot, QString remoteRoot,
                                      Reference reference);

// The paths of `tree` a walk of the folder would take in (and whether one path is such): no
// hidden item, nothing inside a hidden folder or a "__MACOSX" one.
DigestTree walkedItemsOf(const DigestTree& tree);
bool isWalked(QByteArrayView path);

// The reference's paths the other side lacks or holds with other bytes, in path order.
struct TreeDifference
{
    QStringList missing;
    QStringList differing;
};
TreeDifference differenceOf(const DigestTree& reference, const DigestTree& other);
// Missing files are told as missing on the side that is not the reference.
VerifyOutcome outcomeOf(const TreeDifference& difference, Reference reference);

} // namespace TransferVerification
