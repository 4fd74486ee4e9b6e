// Remote content: bundles fetched into the cache and checked, download sizes, and catalogue
// updates.
#include "engine/assets/AssetCatalog.h"

#include "engine/assets/AssetBundle.h"
#include "engine/assets/Checksum.h"
#include "engine/assets/detail/AssetCatalogImpl.h"
#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"

#include <fmt/format.h>

#include <atomic>
#include <random>
#include <unordered_set>

namespace engine {

using namespace catalog_detail;

namespace {

// Resolves keys and labels to bundles, checks their cached files against the catalogue's size and
// SHA-256, fetches what fails the check, and replaces the catalogue when the remote hash differs.
// The public methods at the end pass a coroutine body to StartRemote, which runs it detached and
// reports through an AssetOperation. Hashing, parsing and file writes run on a worker using copied
// values, while the shared Impl maps `verified` and `fetches` and its catalogue are touched only
// in the coroutines. After a wait, the coroutines call ThrowIfClosed before they use Impl again.
struct FileCheck {
    bool exists = false;
    // True once the size matches and either the memo or a fresh hash confirms the content.
    bool intact = false;
    std::uint64_t size = 0;
    // Size and time are kept so that the caller can store them as a VerifiedStamp; they mean
    // something only when `exists` is true.
    std::filesystem::file_time_type time;
};

// Worker side: whether `file` holds exactly the bytes with `sha256`.
FileCheck CheckFile(const std::filesystem::path& file, std::uint64_t expectedSize,
                    const std::string& sha256, const VerifiedStamp* memo) {
    // The checks run from cheap to costly: file type, then size, then memo, and the full hash
    // last. A path that is not a regular file, such as a directory, counts as missing.
    FileCheck check;
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return check;
    }
    check.exists = true;
    check.size = std::filesystem::file_size(file, error);
    check.time = std::filesystem::last_write_time(file, error);
    // last_write_time resets `error`, so a failed file_size shows up here through the size
    // instead: it returns the largest uintmax_t value, which does not match the expected size.
    if (error || check.size != expectedSize) {
        return check;
    }
    // The stamp must agree on hash, size and time. Comparing the hash matters after a catalogue
    // update: a file that passed for the old SHA-256 must not pass for a new one.
    if (memo != nullptr && memo->sha256 == sha256 && memo->size == check.size &&
        memo->time == check.time) {
        check.intact = true;
        return check;
    }
    try {
        // An AssetError while reading counts as not intact, so the caller can fetch the bundle
        // again instead of failing here.
        check.intact = Sha256HexOfFile(file) == sha256;
    } catch (const AssetError&) {
        check.intact = false;
    }
    return check;
}

}  // namespace

namespace catalog_detail {

// Makes sure the cached file of `bundle` is present and intact, fetching it when it is not.
// `trustMemo` lets a load skip the hash when the file has not changed since it last passed;
// explicit checks and downloads always hash.
Task<std::filesystem::path> EnsureBundle(ImplPtr impl, CatalogBundle bundle, bool trustMemo) {
    const std::filesystem::path path = impl->BundlePath(bundle);
    const VerifiedStamp* memo = nullptr;
    VerifiedStamp memoCopy;
    if (trustMemo) {
        if (auto it = impl->verified.find(bundle.File); it != impl->verified.end()) {
            // The stamp is copied because the `verified` map may change while this coroutine is
            // suspended. `memo` points into the coroutine frame, so the frame has to outlive the
            // worker job that reads it.
            memoCopy = it->second;
            memo = &memoCopy;
        }
    }
    auto checkJob = [path, size = bundle.Size, sha = bundle.Sha256, memo] {
        return CheckFile(path, size, sha, memo);
    };
    Task<FileCheck> checking = RunOnWorker(std::move(checkJob));
    const FileCheck check = co_await std::move(checking);
    impl->ThrowIfClosed();
    if (check.intact) {
        // Recording size and time together with the hash lets a later call with `trustMemo` skip
        // hashing for as long as the file stays the same.
        impl->verified[bundle.File] = {bundle.Sha256, check.size, check.time};
        co_return path;
    }
    // The file is missing or failed, so an old stamp must not vouch for whatever lands at this
    // path next.
    impl->verified.erase(bundle.File);
    if (!impl->RemoteEnabled()) {
        // The message tells the two cases apart: "is not cached" for a missing file, "is not
        // cached intact" for one that is there but failed the check.
        throw AssetError(AssetErrorKind::NotCached,
                         fmt::format("bundle {} is not cached{} and remote content is off",
                                     bundle.Name, check.exists ? " intact" : ""));
    }
    if (check.exists) {
        CatalogLog.Warning("Cached bundle {} failed its checksum; fetching it again", bundle.File);
    }

    // One fetch per bundle at a time; later askers wait for it.
    if (auto it = impl->fetches.find(bundle.File); it != impl->fetches.end()) {
        // The operation shares the state held in the map, so it stays valid after the fetching
        // coroutine erases its entry. The iterator must not be used after the wait.
        AssetOperation<bool> running(it->second);
        const AssetOperation<bool> done = co_await running;
        impl->ThrowIfClosed();
        if (!done.Succeeded()) {
            // A waiter fails with the same kind and message as the fetch it waited for, and does
            // not start a download of its own.
            throw AssetError(done.ErrorKind().value_or(AssetErrorKind::Download), done.Error());
        }
        co_return path;
    }
    auto fetch = std::make_shared<detail::AssetOperationState<bool>>();
    // There is no suspension between the lookup above and this insertion. A co_await placed
    // between them would let a second caller miss the entry and download the same bundle too.
    impl->fetches[bundle.File] = fetch;
    // Failures are stored rather than rethrown from the handlers, so success and failure share the
    // cleanup below. Leaving early would keep a dead entry in `fetches`, and later callers would
    // wait on an operation that does not finish.
    std::string failure;
    AssetErrorKind failureKind = AssetErrorKind::Download;
    try {
        const std::string url = impl->RemoteUrl(bundle.File);
        Task<AssetDownload> downloading = impl->downloader->Download(url);
        AssetDownload download = co_await std::move(downloading);
        impl->ThrowIfClosed();
        if (!download.Ok) {
            throw AssetError(
                AssetErrorKind::Download,
                fmt::format("bundle {} from {}: {}", bundle.Name, url, download.Error));
        }
        // The job owns the downloaded body and copies of all else it needs, so it does not touch
        // Impl from the worker.
        auto storeJob = [path, body = std::move(download.Body), bundle, url] {
            const std::string sha = Sha256Hex(body);
            // Hash and size are checked in memory before the write, so a wrong download does not
            // replace the file in the cache.
            if (sha != bundle.Sha256 || body.size() != bundle.Size) {
                throw AssetError(
                    AssetErrorKind::ChecksumMismatch,
                    fmt::format("bundle {} from {}: {} bytes with SHA-256 {}, the "
                                "catalogue expects {} bytes with {}",
                                bundle.Name, url, body.size(), sha, bundle.Size, bundle.Sha256));
            }
            WriteFileAtomically(path, AsBytes(body));
            std::error_code error;
            // If the time cannot be read, the call returns file_time_type::min(). That will not
            // match the file's real time later, so the next check simply hashes again.
            return VerifiedStamp{sha, body.size(), std::filesystem::last_write_time(path, error)};
        };
        Task<VerifiedStamp> storing = RunOnWorker(std::move(storeJob));
        VerifiedStamp stamp = co_await std::move(storing);
        impl->ThrowIfClosed();
        impl->verified[bundle.File] = std::move(stamp);
    } catch (const AssetError& error) {
        failure = error.what();
        failureKind = error.Kind();
    } catch (const std::exception& error) {
        failure = fmt::format("bundle {}: {}", bundle.Name, error.what());
    }
    // The entry goes before the state finishes, so a caller that asks again after the outcome
    // starts from a fresh check and does not join a completed fetch.
    impl->fetches.erase(bundle.File);
    if (!failure.empty()) {
        // Both are needed: the state carries the failure to the waiters, the throw carries it to
        // this coroutine's own caller.
        FailState(fetch, failureKind, failure);
        throw AssetError(failureKind, failure);
    }
    fetch->result = true;
    fetch->Finish(AssetStatus::Succeeded);
    co_return path;
}

}  // namespace catalog_detail

namespace {

// The bundles that the union of the names needs, in catalogue order.
std::vector<CatalogBundle> BundlesFor(const Catalog& catalog,
                                      const std::vector<std::string>& names) {
    // Unknown names are collected so that one error lists them all.
    std::vector<std::string> unknown;
    // A set, because several names or entries can need the same bundle, which must be checked and
    // counted once.
    std::unordered_set<std::string> wanted;
    for (const auto& name : names) {
        std::string key = name;
        if (name.find('[') != std::string::npos) {
            // An address with brackets is matched by its key part, while labels are still compared
            // with the whole name.
            key = ParseAddress(name).Key;
        }
        bool matched = false;
        for (const auto& entry : catalog.Entries()) {
            if (entry.Key == key || entry.HasLabel(name)) {
                // An entry without a bundle still makes the name known; it just adds nothing to
                // fetch.
                matched = true;
                if (!entry.Bundle.empty()) {
                    wanted.insert(entry.Bundle);
                }
            }
        }
        if (!matched) {
            unknown.push_back("\"" + name + "\"");
        }
    }
    if (!unknown.empty()) {
        std::string list;
        for (const auto& item : unknown) {
            // Builds a comma-separated list: for the unknown names a and b it gives "a", "b", each
            // in quotes.
            list += (list.empty() ? "" : ", ") + item;
        }
        throw AssetError(AssetErrorKind::UnknownKey,
                         fmt::format("no entry has the key or label {}", list));
    }
    std::vector<CatalogBundle> out;
    // Walking the catalogue rather than the set gives a stable order. The bundles are returned as
    // copies, so a catalogue update during a later wait does not affect them.
    for (const auto& bundle : catalog.Bundles()) {
        if (wanted.count(bundle.Name) != 0) {
            out.push_back(bundle);
        }
    }
    return out;
}

// Returns one flag per bundle in the order of `bundles`; callers rely on this to pair `intact[i]`
// with `bundles[i]`. With no cache folder all flags are false.
Task<std::vector<bool>> CheckBundles(ImplPtr impl, std::vector<CatalogBundle> bundles) {
    std::vector<bool> intact;
    if (impl->settings.CacheFolder.empty()) {
        intact.assign(bundles.size(), false);
        co_return intact;
    }
    std::vector<std::filesystem::path> paths;
    for (const auto& bundle : bundles) {
        paths.push_back(impl->BundlePath(bundle));
    }
    auto job = [bundles, paths] {
        std::vector<std::pair<bool, FileCheck>> out;
        for (size_t i = 0; i < bundles.size(); ++i) {
            // The null memo forces a full hash, so this is a real check of the content and its
            // cost grows with the size of the bundles.
            FileCheck check = CheckFile(paths[i], bundles[i].Size, bundles[i].Sha256, nullptr);
            out.emplace_back(check.intact, check);
        }
        return out;
    };
    Task<std::vector<std::pair<bool, FileCheck>>> checking = RunOnWorker(std::move(job));
    const auto checks = co_await std::move(checking);
    impl->ThrowIfClosed();
    for (size_t i = 0; i < bundles.size(); ++i) {
        intact.push_back(checks[i].first);
        if (checks[i].first) {
            // The outcome also updates the stamps: a pass lets later loads skip the hash, a
            // failure makes them hash again.
            impl->verified[bundles[i].File] = {bundles[i].Sha256, checks[i].second.size,
                                               checks[i].second.time};
        } else {
            impl->verified.erase(bundles[i].File);
        }
    }
    co_return intact;
}

// Turns a coroutine body into an operation the caller can hold. `what` is kept as a bare pointer
// until the work ends, so pass a string literal.
template <typename T, typename Body>
AssetOperation<T> StartRemote(const ImplPtr& impl, const char* what, Body body) {
    auto state = std::make_shared<detail::AssetOperationState<T>>();
    state->owner = impl;
    // The lambda captures nothing and takes all it needs as parameters. Parameters are copied into
    // the coroutine frame, while captures would live in the closure, which is gone once
    // StartRemote returns.
    auto run = [](ImplPtr impl, std::shared_ptr<detail::AssetOperationState<T>> state, Body body,
                  const char* what) -> Task<void> {
        try {
            Task<T> working = body(impl);
            // The result must be in place before Finish, since the state counts as complete from
            // then on.
            state->result = co_await std::move(working);
            state->Finish(AssetStatus::Succeeded);
        } catch (const AssetError& error) {
            CatalogLog.Warning("{} failed: {}", what, error.what());
            FailState(state, error.Kind(), error.what());
        } catch (const std::exception& error) {
            CatalogLog.Warning("{} failed: {}", what, error.what());
            // Exceptions other than AssetError carry no kind of their own, so they are reported as
            // Io.
            FailState(state, AssetErrorKind::Io, error.what());
        }
    };
    Forget(run(impl, state, std::move(body), what), "AssetCatalog");
    return AssetOperation<T>(state);
}

// True when no needed bundle fails the check, which includes names whose entries need no bundle
// and an empty list. An unknown name is an error, not false.
Task<bool> IsCachedBody(ImplPtr impl, std::vector<std::string> names) {
    std::vector<CatalogBundle> bundles = BundlesFor(impl->catalog, names);
    Task<std::vector<bool>> checking = CheckBundles(impl, bundles);
    const std::vector<bool> intact = co_await std::move(checking);
    for (bool ok : intact) {
        if (!ok) {
            co_return false;
        }
    }
    co_return true;
}

Task<std::uint64_t> DownloadSizeBody(ImplPtr impl, std::vector<std::string> names) {
    std::vector<CatalogBundle> bundles = BundlesFor(impl->catalog, names);
    Task<std::vector<bool>> checking = CheckBundles(impl, bundles);
    const std::vector<bool> intact = co_await std::move(checking);
    // Sums the full size of each bundle that is not intact. With sizes 100, 250 and 400 and only
    // the second intact, the result is 500.
    std::uint64_t bytes = 0;
    for (size_t i = 0; i < bundles.size(); ++i) {
        if (!intact[i]) {
            bytes += bundles[i].Size;
        }
    }
    co_return bytes;
}

Task<DownloadReport> DownloadBody(ImplPtr impl, std::vector<std::string> names) {
    std::vector<CatalogBundle> bundles = BundlesFor(impl->catalog, names);
    Task<std::vector<bool>> checking = CheckBundles(impl, bundles);
    const std::vector<bool> intact = co_await std::move(checking);
    DownloadReport report;
    std::vector<Task<std::filesystem::path>> fetches;
    // Runs parallel to `fetches`. The pointers refer to elements of the local `bundles`, which
    // must not be resized or reordered while they are in use.
    std::vector<const CatalogBundle*> fetched;
    for (size_t i = 0; i < bundles.size(); ++i) {
        if (intact[i]) {
            ++report.BundlesAlreadyCached;
            continue;
        }
        if (!impl->RemoteEnabled()) {
            throw AssetError(
                AssetErrorKind::NotCached,
                fmt::format("bundle {} is not cached and remote content is off", bundles[i].Name));
        }
        // Not intact just now: the fetch looks again (another operation may have fetched it
        // meanwhile) and downloads when it still is not.
        fetches.push_back(EnsureBundle(impl, bundles[i], false));
        fetched.push_back(&bundles[i]);
    }
    std::string failure;
    AssetErrorKind failureKind = AssetErrorKind::Download;
    for (size_t i = 0; i < fetches.size(); ++i) {
        try {
            (void)co_await std::move(fetches[i]);
            ++report.BundlesDownloaded;
            report.BytesDownloaded += fetched[i]->Size;
        } catch (const AssetError& error) {
            // An AssetError from one bundle does not stop the wait for the others. The first is
            // kept and thrown after the loop, so bundles that did arrive stay cached although no
            // report is returned.
            if (failure.empty()) {
                failure = error.what();
                failureKind = error.Kind();
            }
        }
    }
    if (!failure.empty()) {
        throw AssetError(failureKind, failure);
    }
    co_return report;
}

Task<std::string> FetchRemoteHash(ImplPtr impl) {
    const std::string url = impl->RemoteUrl(CatalogHashFileName);
    Task<AssetDownload> downloading = impl->downloader->Download(url);
    AssetDownload download = co_await std::move(downloading);
    impl->ThrowIfClosed();
    if (!download.Ok) {
        throw AssetError(AssetErrorKind::Download,
                         fmt::format("catalogue hash from {}: {}", url, download.Error));
    }
    // Trimming allows for a line break at the end of the hash file, which would otherwise fail the
    // format check and the comparison with the catalogue hash.
    std::string hash = Trim(std::move(download.Body));
    // Rejects a reply that arrived but is not a hash, such as an HTML page, before it can be
    // mistaken for a changed catalogue.
    if (!IsSha256Hex(hash)) {
        throw AssetError(AssetErrorKind::InvalidCatalog,
                         fmt::format("catalogue hash from {} is not a SHA-256 in hex", url));
    }
    co_return hash;
}

// The list is empty or holds CatalogName alone. Remote content being off counts as no updates, not
// as an error.
Task<std::vector<std::string>> CheckUpdatesBody(ImplPtr impl) {
    std::vector<std::string> updates;
    if (!impl->RemoteEnabled()) {
        co_return updates;
    }
    Task<std::string> hashing = FetchRemoteHash(impl);
    const std::string remote = co_await std::move(hashing);
    if (remote != impl->catalogHash) {
        updates.emplace_back(CatalogName);
    }
    co_return updates;
}

Task<std::vector<std::string>> UpdateBody(ImplPtr impl, std::vector<std::string> names) {
    // Names are checked before any download. An empty list passes and updates the catalogue just
    // as naming it would.
    for (const auto& name : names) {
        if (name != CatalogName) {
            throw AssetError(AssetErrorKind::UnknownKey,
                             fmt::format("there is no catalogue named \"{}\"", name));
        }
    }
    std::vector<std::string> updated;
    if (!impl->RemoteEnabled()) {
        co_return updated;
    }
    Task<std::string> hashing = FetchRemoteHash(impl);
    const std::string remoteHash = co_await std::move(hashing);
    // The small hash file is fetched first, so an unchanged catalogue costs no full download.
    if (remoteHash == impl->catalogHash) {
        co_return updated;
    }
    const std::string url = impl->RemoteUrl(CatalogFileName);
    Task<AssetDownload> downloading = impl->downloader->Download(url);
    AssetDownload download = co_await std::move(downloading);
    impl->ThrowIfClosed();
    if (!download.Ok) {
        throw AssetError(AssetErrorKind::Download,
                         fmt::format("catalogue from {}: {}", url, download.Error));
    }
    const std::filesystem::path cache = impl->settings.CacheFolder;
    const std::string shipped = impl->shippedHash;
    // Copies of the cache path and shipped hash go into the job, which keeps the worker away from
    // Impl.
    auto job = [text = std::move(download.Body), remoteHash, url, cache, shipped] {
        const std::string sha = Sha256Hex(text);
        if (sha != remoteHash) {
            throw AssetError(AssetErrorKind::ChecksumMismatch,
                             fmt::format("catalogue from {} has SHA-256 {}, its hash file says {}",
                                         url, sha, remoteHash));
        }
        // Parsing comes before both writes: text that matches its hash but does not parse throws
        // here and leaves the cached catalogue as it was.
        Catalog parsed = Catalog::Parse(text, url);
        WriteFileAtomically(cache / CatalogFileName, AsBytes(text));
        // Stores the shipped catalogue's hash beside the download, recording which shipped
        // catalogue it was fetched under.
        WriteFileAtomically(cache / CatalogSourceFileName, AsBytes(shipped));
        return std::make_pair(std::move(parsed), sha);
    };
    Task<std::pair<Catalog, std::string>> storing = RunOnWorker(std::move(job));
    auto [catalog, sha] = co_await std::move(storing);
    impl->ThrowIfClosed();
    // The catalogue and its hash change together with no wait between them, so another coroutine
    // does not resume in between and compare against a hash from the other catalogue.
    impl->catalog = std::move(catalog);
    impl->catalogHash = sha;
    CatalogLog.Info("Catalogue updated to content version \"{}\"", impl->catalog.ContentVersion());
    updated.emplace_back(CatalogName);
    co_return updated;
}

}  // namespace

// Reads and hashes the cached files but downloads nothing. The closure keeps the names, and the
// body coroutine takes its own copy.
AssetOperation<bool> AssetCatalog::IsCached(std::vector<std::string> keysOrLabels) {
    return StartRemote<bool>(_impl, "Cache check", [names = std::move(keysOrLabels)](ImplPtr impl) {
        return IsCachedBody(std::move(impl), names);
    });
}

// Succeeds only when all needed bundles are intact in the cache; the report separates those
// already there from those obtained by this call.
AssetOperation<DownloadReport> AssetCatalog::DownloadDependencies(
    std::vector<std::string> keysOrLabels) {
    return StartRemote<DownloadReport>(_impl, "Download",
                                       [names = std::move(keysOrLabels)](ImplPtr impl) {
                                           return DownloadBody(std::move(impl), names);
                                       });
}

// Gives the bytes that DownloadDependencies would still have to fetch for the same names, judged
// by the cache at the time of the check.
AssetOperation<std::uint64_t> AssetCatalog::GetDownloadSize(std::vector<std::string> keysOrLabels) {
    return StartRemote<std::uint64_t>(_impl, "Download size",
                                      [names = std::move(keysOrLabels)](ImplPtr impl) {
                                          return DownloadSizeBody(std::move(impl), names);
                                      });
}

// Only compares hashes; neither the catalogue in use nor the cache changes until UpdateCatalogs is
// called.
AssetOperation<std::vector<std::string>> AssetCatalog::CheckForCatalogUpdates() {
    return StartRemote<std::vector<std::string>>(_impl, "Catalogue update check", [](ImplPtr impl) {
        return CheckUpdatesBody(std::move(impl));
    });
}

// An empty result means that the catalogue was left alone, because remote content is off or the
// hashes already match.
AssetOperation<std::vector<std::string>> AssetCatalog::UpdateCatalogs(
    std::vector<std::string> catalogs) {
    return StartRemote<std::vector<std::string>>(
        _impl, "Catalogue update",
        [names = std::move(catalogs)](ImplPtr impl) { return UpdateBody(std::move(impl), names); });
}

}  // namespace engine
