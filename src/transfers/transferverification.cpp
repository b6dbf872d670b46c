/*
 * Checks by SHA-256 that what a transfer moved matches on both sides, for one file or a whole
 * folder. Each check hashes on this computer on the thread pool while the phone is asked for its
 * digest or digest tree, and stops the local work early when the phone has none, which makes the
 * check skipped. Folder checks align the phone's paths with ours and compare only items that pass
 * isWalked, with no dot-names and no Mac leftovers. They list what the reference side has that is
 * missing or differs on the other, and turn that into a VerifyOutcome whose text names up to three
 * examples of each.
 */
#include "transferverification.h"

#include "phonetreepaths.h"

#include "archive/tararchive.h"
#include "common/filedigest.h"
#include "common/offthread.h"
#include "common/texttemplate.h"
#include "common/visibletext.h"
#include "common/zorvaneerror.h"
#include "transport/remotepath.h"
#include "transport/wifitransport.h"

#include <QCoroFuture>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <memory>

namespace TransferVerification {

namespace {

using LocalHash = std::function<std::optional<QString>(const std::atomic<bool>*)>;

// Both sides hash at the same time: this computer on the thread pool, the phone meanwhile.
QCoro::Task<VerifyOutcome> verifyFileHashedBy(WiFiTransport& transport, LocalHash hash, QString remotePath)
{
    // Both sides hold this flag: set to true, it tells the local hash to give up, and the shared
    // pointer keeps it alive whichever side finishes first.
    const auto abandon = std::make_shared<std::atomic<bool>>(false);
    auto hashing = startOffThread([hash, abandon] { return hash(abandon.get()); });
    auto asking = askPhoneFile(transport, remotePath);
    const PhoneFile phone = co_await asking;
    // A phone without a digest makes the check skipped whatever ours is: ours is not needed.
    if (!phone.requestError && !phone.digest) {
        abandon->store(true);
        co_return VerifyOutcome::skipped();
    }
    // Once the phone answered with a digest or failed, the local hash is needed; compareFile
    // decides which of the two results is reported.
    const std::optional<QString> local = resultOf(co_await hashing);
    co_return compareFile(local, phone);
}

} // namespace

QCoro::Task<VerifyOutcome> verifyFile(WiFiTransport& transport, QString localPath, QString remotePath)
{
    // Named first: g++ 12 destroys a temporary built inside a co_await expression twice.
    const LocalHash hash = [localPath](const std::atomic<bool>* abandon) {
        return WiFiTransport::sha256Hex(localPath, abandon);
    };
    auto verifying = verifyFileHashedBy(transport, hash, remotePath);
    co_return co_await verifying;
}

QCoro::Task<VerifyOutcome> verifyFile(WiFiTransport& transport, std::shared_ptr<QFile> sent, QString remotePath)
{
    // Hashes the file as sent, through its open handle, instead of reopening the path; the
    // captured shared pointer keeps the QFile alive while the thread pool works.
    const LocalHash hash = [sent](const std::atomic<bool>* abandon) {
        return FileDigest::sha256HexOfOpenFile(sent->handle(), abandon);
    };
    auto verifying = verifyFileHashedBy(transport, hash, remotePath);
    co_return co_await verifying;
}

QCoro::Task<PhoneFile> askPhoneFile(WiFiTransport& transport, QString remotePath)
{
    PhoneFile answer;
    // A failed request becomes text in requestError; no error and no digest means the phone sent
    // none, which compareFile treats as skipped.
    try {
        answer.digest = co_await transport.remoteFileSHA256(remotePath);
    } catch (const std::exception& error) {
        answer.requestError = errorDescription(error);
    }
    co_return answer;
}

VerifyOutcome compareFile(const std::optional<QString>& local, const PhoneFile& phone)
{
    // The order matters: a phone without a digest skips the check, an unreadable local file is
    // reported before a failed request, and only when both digests exist are they compared.
    if (!phone.requestError && !phone.digest)
        return VerifyOutcome::skipped();
    if (!local)
        return VerifyOutcome::localUnreadable();
    if (phone.requestError)
        return VerifyOutcome::requestFailed(*phone.requestError);
    if (*phone.digest == *local)
        return VerifyOutcome::passed();
    // Only the first 12 characters of each digest are shown, enough to see that they differ.
    return VerifyOutcome::mismatch(localizedFormat("本机 %@… / 手机 %@…", {local->left(12), phone.digest->left(12)}));
}

QCoro::Task<PhoneTree> askPhoneTree(WiFiTransport& transport, QString remoteRoot)
{
    PhoneTree answer;
    try {
        answer.tree = co_await transport.remoteTreeSHA256(remoteRoot);
    } catch (const std::exception& error) {
        answer.requestError = errorDescription(error);
    }
    co_return answer;
}

// Splits at each '/', and the loop runs one past the end so that the last name is tested too:
// "a/.cache/b" is not walked because of ".cache", while "a/b" is.
bool isWalked(QByteArrayView path)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/')
            continue;
        const QByteArrayView name = path.sliced(start, i - start);
        if (name.startsWith('.') || TarArchive::TarStreamSource::isMacLeftover(name))
            return false;
        start = i + 1;
    }
    return true;
}

namespace {

bool anyWalked(const DigestTree& tree)
{
    for (const DigestTree::Entry entry : tree) {
        if (isWalked(entry.pathUtf8()))
            return true;
    }
    return false;
}

// The reference's paths that `keep` accepts, without copying either tree (a million files each).
TreeDifference differenceOver(const DigestTree& reference, const DigestTree& other,
                              const std::function<bool(QByteArrayView)>& keep)
{
    TreeDifference difference;
    // Only the reference tree is walked, so items that exist only in `other` are never reported;
    // which tree leads decides what counts as missing.
    for (const DigestTree::Entry entry : reference) {
        if (keep && !keep(entry.pathUtf8()))
            continue;
        const std::optional<DigestTree::Entry> found = other.find(entry.pathUtf8());
        if (!found)
            difference.missing << entry.path();
        else if (!found->sameAs(entry))
            difference.differing << entry.path();
    }
    return difference;
}

} // namespace

DigestTree walkedItemsOf(const DigestTree& tree)
{
    return tree.filtered(isWalked);
}

TreeDifference differenceOf(const DigestTree& reference, const DigestTree& other)
{
    return differenceOver(reference, other, {});
}

VerifyOutcome outcomeOf(const TreeDifference& difference, Reference reference)
{
    const QStringList& missing = difference.missing;
    const QStringList& differing = difference.differing;
    if (missing.isEmpty() && differing.isEmpty())
        return VerifyOutcome::passed();
    const QString joiner = QStringLiteral("、");
    // At most three paths of each kind, each made visible and joined with "、"; five missing paths
    // give the count 5 and the first three names.
    const auto examples = [&](const QStringList& paths) {
        QStringList shown;
        for (const QString& path : paths.mid(0, 3))
            shown << visibleText(path);
        return shown.join(joiner);
    };
    QStringList parts;
    if (!missing.isEmpty()) {
        // With ours as the reference, missing items are missing on the phone; otherwise they are
        // missing on this computer.
        const char* templ = reference == Reference::ours ? "手机端缺失 %ld 个（如 %@）" : "电脑端缺失 %ld 个（如 %@）";
        parts << localizedFormat(templ, {missing.size(), examples(missing)});
    }
    if (!differing.isEmpty())
        parts << localizedFormat("内容不一致 %ld 个（如 %@）", {differing.size(), examples(differing)});
    return VerifyOutcome::mismatch(parts.join(QStringLiteral("；")));
}

TreeCheck checkTree(const DigestTree& ours, PhoneTree phone, const QString& folderName, Reference reference)
{
    TreeCheck check;
    if (!phone.requestError && !phone.tree) {
        check.outcome = VerifyOutcome::skipped();
        return check;
    }
    if (phone.requestError) {
        check.outcome = VerifyOutcome::requestFailed(*phone.requestError);
        return check;
    }
    try {
        // The phone's paths are rewritten to match ours under folderName; a path that cannot be
        // aligned fails the check as a mismatch that carries the error's description.
        check.phone = PhoneTreePaths::align(*phone.tree, ours, folderName);
    } catch (const PhoneTreePaths::UnsafePathError& error) {
        check.outcome = VerifyOutcome::mismatch(error.description());
        return check;
    }
    // The raw tree is dropped once aligned, so only the aligned copy stays in memory beside ours
    // during the compare.
    phone.tree.reset();
    // When neither side has anything that passes isWalked, the outcome is nothingToCheck rather
    // than passed.
    if (!anyWalked(ours) && !anyWalked(check.phone)) {
        check.outcome = VerifyOutcome::nothingToCheck();
        return check;
    }
    const bool oursLeads = reference == Reference::ours;
    check.outcome =
        outcomeOf(differenceOver(oursLeads ? ours : check.phone, oursLeads ? check.phone : ours, isWalked), reference);
    return check;
}

QCoro::Task<TreeCheck> verifyTreeDigests(DigestTree ours, PhoneTree phone, QString folderName, Reference reference)
{
    // Hundreds of thousands of paths take long enough to compare to be felt: on the thread pool.
    auto comparing =
        startOffThread([ours = std::move(ours), phone = std::move(phone), folderName, reference]() mutable {
            return checkTree(ours, std::move(phone), folderName, reference);
        });
    co_return resultOf(co_await comparing);
}

QCoro::Task<VerifyOutcome> verifyTree(WiFiTransport& transport, QString localRoot, QString remoteRoot,
                                      Reference reference)
{
    // Both sides at the same time: this computer on the thread pool while the phone is asked. The
    // items a folder archive holds, and no others: no links, no "__MACOSX" leftovers (which travel
    // only file by file, and are then simply not checked).
    const auto abandon = std::make_shared<std::atomic<bool>>(false);
    auto hashing = startOffThread([localRoot, abandon] {
        return FileDigest::sha256Manifest(localRoot, abandon.get(), {}, TarArchive::TarStreamSource::isMacLeftover);
    });
    auto asking = askPhoneTree(transport, remoteRoot);
    PhoneTree phone = co_await asking;
    // As for a single file, a phone with no tree skips the check, and the abandon flag lets the
    // local manifest stop early.
    if (!phone.requestError && !phone.tree) {
        abandon->store(true);
        co_return VerifyOutcome::skipped();
    }
    DigestTree local = resultOf(co_await hashing);
    hashing = {}; // its copy of the tree is not needed twice
    // The last name of the phone folder is what the phone's paths are aligned under.
    auto checking = verifyTreeDigests(std::move(local), std::move(phone), RemotePath::nameOf(remoteRoot), reference);
    const TreeCheck check = co_await checking;
    co_return check.outcome;
}

} // namespace TransferVerification
