// Remote content against a loopback server that serves a bundle folder through the devserver's
// bundle service: cache state of labels, one download for the union of labels, checksums on
// downloads and on cached files, and catalogue updates.

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetCatalog.h"
#include "engine/assets/Checksum.h"
#include "engine/base/log.h"
#include "tests/engine/assets/AssetTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace engine {
namespace {

using ::testing::HasSubstr;
using Json = nlohmann::json;

// The served bundles, the shipped pack and the cache live in three separate scratch folders. A
// test changes one of them directly, runs a catalogue operation through Done or Cached, and then
// reads the server's request counts to tell what came over HTTP and what came from the cache.
class RemoteContentTest : public ::testing::Test {
protected:
    // The order of steps matters. Both bundles must be built before PublishCatalog, which takes
    // their sizes and checksums, and the server and downloader must exist before MakeCatalog,
    // which reads the server's URL and passes on the downloader pointer.
    RemoteContentTest() {
        // Two bundles: templates (two entries, two labels) and pictures (one entry).
        _templates =
            BuildAssetBundle({{"templates/crate.json", Bytes(R"({"name": "Crate"})")},
                              {"templates/lamp.json",
                               Bytes(R"({"name": "Lamp", "children": [{"name": "Bulb"}]})")}});
        _pictures = BuildAssetBundle({{"pictures/sky.png", testing::GradientPng(4, 4)}});
        // The entry "Local" has no bundle, so its file goes into the pack folder and not to the
        // server.
        testing::WriteBytes(_pack.Path() / "local.json", Bytes(R"({"local": true})"));
        PublishCatalog(BaseEntries(), "v1");
        // The shipped catalogue is the one the server has.
        testing::WriteBytes(_pack.Path() / "catalog.json",
                            testing::ReadBytes(_server.Path() / "catalog.json"));
        _http = std::make_unique<BundleServer>(_server.Path());
        // The HTTP client works on the queue of the same runtime that Done waits on, so the two
        // have to share _runtime.
        _downloader = std::make_unique<testing::HttpAssetDownloader>(
            std::make_unique<platform::HttpClient>(_runtime.Engine().Queue()));
        _catalog = MakeCatalog();
    }

    using BundleServer = testing::BundleServer;

    // Copies the characters without a terminating zero, so the vector's size equals the text's
    // length.
    static std::vector<std::uint8_t> Bytes(const std::string& text) {
        return {text.begin(), text.end()};
    }

    // The labels overlap on purpose: "Wood" marks Crate alone while "TemplateContent" marks Crate
    // and Lamp, yet both lead to the one templates bundle. The array is returned by value, so a
    // test can append entries and publish the changed list.
    static Json BaseEntries() {
        return Json::array({
            {{"key", "Local"}, {"type", "json"}, {"file", "local.json"}, {"labels", {"Base"}}},
            {{"key", "Crate"},
             {"type", "template"},
             {"file", "templates/crate.json"},
             {"bundle", "templates"},
             {"labels", {"TemplateContent", "Wood"}}},
            {{"key", "Lamp"},
             {"type", "template"},
             {"file", "templates/lamp.json"},
             {"bundle", "templates"},
             {"labels", {"TemplateContent"}}},
            {{"key", "Sky"},
             {"type", "texture"},
             {"file", "pictures/sky.png"},
             {"bundle", "pictures"},
             {"labels", {"Backgrounds"}}},
        });
    }

    // Sizes and checksums come from the bundles in memory, not from the served files. A test that
    // overwrites a served file therefore creates a mismatch with the catalogue.
    Json Bundles() const {
        return Json::array({{{"name", "templates"},
                             {"file", "templates.bundle"},
                             {"size", _templates.size()},
                             {"sha256", Sha256Hex(_templates)}},
                            {{"name", "pictures"},
                             {"file", "pictures.bundle"},
                             {"size", _pictures.size()},
                             {"sha256", Sha256Hex(_pictures)}}});
    }

    // Writes the server's folder: bundles, catalog.json and catalog.hash.
    void PublishCatalog(const Json& entries, const std::string& version) {
        // Both bundles are written again on each call, so publishing also restores a served bundle
        // that a test has overwritten.
        testing::WriteBytes(_server.Path() / "templates.bundle", _templates);
        testing::WriteBytes(_server.Path() / "pictures.bundle", _pictures);
        // The text is dumped once and used for both the file and its hash. The hash covers exact
        // bytes, so a second dump with another indentation would no longer match.
        const std::string text = Json{
            {"format", 1},
            {"contentVersion", version},
            {"bundles", Bundles()},
            {"entries", entries}}.dump(2);
        testing::WriteText(_server.Path() / "catalog.json", text);
        // The hash file ends in a newline here, while a later test writes one without it. The
        // catalogue has to accept both forms.
        testing::WriteText(_server.Path() / "catalog.hash", Sha256Hex(text) + "\n");
    }

    // Calling this again during a test stands for a new start of the program: a new catalogue
    // object over the same pack and cache folders. The downloader is passed as a plain pointer and
    // stays owned by the fixture.
    std::unique_ptr<AssetCatalog> MakeCatalog() {
        return std::make_unique<AssetCatalog>(
            AssetCatalogSettings{_pack.Path(), _cache.Path(), _http->BundlesUrl()},
            _downloader.get());
    }

    // Waits for the operation and hands it back for inspection. The wait is expected to return
    // true for a failed operation too, as the error tests rely on it, so callers must check
    // Succeeded or ErrorKind themselves.
    template <typename T>
    AssetOperation<T> Done(AssetOperation<T> operation) {
        EXPECT_TRUE(_runtime.Await(operation));
        return operation;
    }

    // Expects the check itself to succeed, so the test with an unknown name calls IsCached
    // directly instead.
    bool Cached(const std::vector<std::string>& names) {
        auto check = Done(_catalog->IsCached(names));
        EXPECT_TRUE(check.Succeeded()) << check.Error();
        return check.Result();
    }

    // Members are destroyed in reverse order: the catalogue goes before the downloader, server and
    // runtime it works with, and the folders go last. Keep that order when adding members.
    testing::ScratchFolder _pack;
    testing::ScratchFolder _cache;
    testing::ScratchFolder _server;
    std::vector<std::uint8_t> _templates;
    std::vector<std::uint8_t> _pictures;
    testing::AssetRuntime _runtime;
    std::unique_ptr<BundleServer> _http;
    std::unique_ptr<testing::HttpAssetDownloader> _downloader;
    std::unique_ptr<AssetCatalog> _catalog;
};

TEST_F(RemoteContentTest, LabelsAreNotCachedThenDownloadedTogetherThenCached) {
    EXPECT_FALSE(Cached({"TemplateContent"}));
    EXPECT_TRUE(Cached({"Base"}));  // local entries are always there
    auto size = Done(_catalog->GetDownloadSize({"TemplateContent", "Backgrounds"}));
    // The two labels cover three entries but two bundles, and the size counts the templates bundle
    // once.
    EXPECT_EQ(size.Result(), _templates.size() + _pictures.size());

    // One operation for the union: "Wood" and "TemplateContent" share a bundle, fetched once.
    auto download =
        Done(_catalog->DownloadDependencies({"Wood", "TemplateContent", "Backgrounds"}));
    ASSERT_TRUE(download.Succeeded()) << download.Error();
    EXPECT_EQ(download.Result().BundlesDownloaded, 2);
    EXPECT_EQ(download.Result().BytesDownloaded, _templates.size() + _pictures.size());
    EXPECT_EQ(_http->Requests("/bundles/templates.bundle"), 1);
    EXPECT_EQ(_http->Requests("/bundles/pictures.bundle"), 1);

    EXPECT_TRUE(Cached({"TemplateContent", "Backgrounds"}));
    EXPECT_TRUE(Cached({"Crate", "Sky"}));  // keys work as well as labels
    auto again = Done(_catalog->DownloadDependencies({"TemplateContent"}));
    // Nothing is fetched the second time, and the bundle is counted as already cached instead.
    EXPECT_EQ(again.Result().BundlesDownloaded, 0);
    EXPECT_EQ(again.Result().BundlesAlreadyCached, 1);
    EXPECT_EQ(_http->Requests("/bundles/templates.bundle"), 1);

    // The downloaded content loads, also for a new catalogue over the same cache.
    _catalog = MakeCatalog();
    EXPECT_TRUE(Cached({"TemplateContent"}));
    auto lamp = Done(_catalog->Instantiate("Lamp"));
    ASSERT_TRUE(lamp.Succeeded()) << lamp.Error();
    // Finding the child "Bulb" shows that the nested part of the template was built, not just its
    // root.
    EXPECT_NE(lamp.Result()->GetTransform().Find("Bulb"), nullptr);
    auto sky = Done(_catalog->LoadAsset<Texture2D>("Sky"));
    ASSERT_TRUE(sky.Succeeded()) << sky.Error();
    EXPECT_EQ(sky.Result()->Width(), 4);
    // The two requests are the two bundle downloads from above. The new catalogue, its cache check
    // and both loads added none.
    EXPECT_EQ(_http->TotalRequests(), 2);
}

TEST_F(RemoteContentTest, UnknownNamesFailTheOperationNamingThem) {
    // One unknown name fails the whole operation, even next to a known one, so there is no partial
    // answer.
    auto check = Done(_catalog->IsCached({"TemplateContent", "Nonsense"}));
    EXPECT_FALSE(check.Succeeded());
    EXPECT_THAT(check.Error(), HasSubstr("\"Nonsense\""));
    auto download = Done(_catalog->DownloadDependencies({"Nonsense"}));
    EXPECT_EQ(download.ErrorKind(), AssetErrorKind::UnknownKey);
    EXPECT_EQ(_http->TotalRequests(), 0);
}

TEST_F(RemoteContentTest, ATamperedCachedBundleIsDetectedAndFetchedAgain) {
    ASSERT_TRUE(Done(_catalog->DownloadDependencies({"TemplateContent"})).Succeeded());
    const auto cached = _cache.Path() / "bundles" / "templates.bundle";
    ASSERT_TRUE(std::filesystem::exists(cached));

    // Same size, one byte changed.
    std::vector<std::uint8_t> bytes = testing::ReadBytes(cached);
    // Flipping one bit guarantees a different byte, for example 0x41 becomes 0x61. As the length
    // stays the same, a comparison of sizes would miss it and the checksum has to find it.
    bytes.back() ^= 0x20;
    testing::WriteBytes(cached, bytes);
    EXPECT_FALSE(Cached({"TemplateContent"}));

    // The capture must begin before the repairs below, or their warning would not be recorded.
    ScopedLogCapture log;
    auto download = Done(_catalog->DownloadDependencies({"TemplateContent"}));
    ASSERT_TRUE(download.Succeeded()) << download.Error();
    EXPECT_EQ(download.Result().BundlesDownloaded, 1);
    EXPECT_EQ(_http->Requests("/bundles/templates.bundle"), 2);
    EXPECT_EQ(testing::ReadBytes(cached), _templates);
    EXPECT_TRUE(Cached({"TemplateContent"}));

    // Loading also notices a damaged file and fetches it again.
    testing::WriteBytes(cached, Bytes("short"));
    // There is no explicit download before this call: Instantiate itself replaces the five-byte
    // file, which makes the third request.
    auto crate = Done(_catalog->Instantiate("Crate"));
    ASSERT_TRUE(crate.Succeeded()) << crate.Error();
    EXPECT_EQ(_http->Requests("/bundles/templates.bundle"), 3);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "failed its checksum"));
}

TEST_F(RemoteContentTest, ABundleWhoseBytesDoNotMatchTheCatalogueIsNeverUsed) {
    // The server's bundle changes behind the catalogue's back.
    testing::WriteBytes(_server.Path() / "pictures.bundle", _templates);
    // PublishCatalog is not called after the swap, so the catalogue still holds the checksum of
    // the real pictures bundle while the server sends the templates bytes.
    auto download = Done(_catalog->DownloadDependencies({"Backgrounds"}));
    EXPECT_FALSE(download.Succeeded());
    EXPECT_EQ(download.ErrorKind(), AssetErrorKind::ChecksumMismatch);
    EXPECT_THAT(download.Error(), HasSubstr("pictures"));
    // The rejected bytes must not stay in the cache folder, where a later load would look for the
    // bundle.
    EXPECT_FALSE(std::filesystem::exists(_cache.Path() / "bundles" / "pictures.bundle"));
    auto sky = Done(_catalog->LoadAsset<Texture2D>("Sky"));
    EXPECT_FALSE(sky.Succeeded());
    // The load error names the requested key, while the download error above names the bundle.
    EXPECT_THAT(sky.Error(), HasSubstr("\"Sky\""));

    // A server that is not there reports the transport failure (port 1: nothing listens).
    AssetCatalog offlineCatalog(
        AssetCatalogSettings{_pack.Path(), _cache.Path(), "http://127.0.0.1:1/bundles/"},
        _downloader.get());
    // This test has not cached the templates bundle, so the operation has to try the network and
    // cannot succeed from the cache.
    auto offline = Done(offlineCatalog.DownloadDependencies({"TemplateContent"}));
    EXPECT_EQ(offline.ErrorKind(), AssetErrorKind::Download);
    EXPECT_THAT(offline.Error(), HasSubstr("templates.bundle"));
}

TEST_F(RemoteContentTest, AnUpdateCheckThatFindsNoneStartsNoDownload) {
    auto check = Done(_catalog->CheckForCatalogUpdates());
    ASSERT_TRUE(check.Succeeded()) << check.Error();
    EXPECT_TRUE(check.Result().empty());
    auto update = Done(_catalog->UpdateCatalogs());
    ASSERT_TRUE(update.Succeeded());
    EXPECT_TRUE(update.Result().empty());
    EXPECT_EQ(_http->Requests("/bundles/catalog.json"), 0);
    EXPECT_EQ(_http->Requests("/bundles/templates.bundle"), 0);
    EXPECT_EQ(_http->Requests("/bundles/pictures.bundle"), 0);
    // The number of hash requests is left open. What counts is that the small hash file was the
    // sole thing requested.
    EXPECT_EQ(_http->TotalRequests(), _http->Requests("/bundles/catalog.hash"));
}

TEST_F(RemoteContentTest, AnUpdatedCatalogueIsFetchedCheckedUsedAndKept) {
    Json entries = BaseEntries();
    // Crate2 reuses a file already inside the templates bundle, so the catalogue changes while the
    // bundles and their checksums stay the same.
    entries.push_back({{"key", "Crate2"},
                       {"type", "template"},
                       {"file", "templates/crate.json"},
                       {"bundle", "templates"},
                       {"labels", {"TemplateContent"}}});
    PublishCatalog(entries, "v2");

    auto check = Done(_catalog->CheckForCatalogUpdates());
    ASSERT_TRUE(check.Succeeded()) << check.Error();
    EXPECT_EQ(check.Result(), std::vector<std::string>{"catalog"});
    // The check reports the update but leaves the data in use alone. It changes with
    // UpdateCatalogs.
    EXPECT_EQ(_catalog->Data().Find("Crate2"), nullptr);
    auto update = Done(_catalog->UpdateCatalogs(check.Result()));
    ASSERT_TRUE(update.Succeeded()) << update.Error();
    EXPECT_EQ(update.Result(), std::vector<std::string>{"catalog"});
    EXPECT_NE(_catalog->Data().Find("Crate2"), nullptr);
    EXPECT_EQ(_catalog->Data().ContentVersion(), "v2");
    EXPECT_TRUE(Done(_catalog->CheckForCatalogUpdates()).Result().empty());

    // The next start uses the updated catalogue kept in the cache.
    _catalog = MakeCatalog();
    // The pack folder still holds "v1", so this version can come from the cache alone.
    EXPECT_EQ(_catalog->Data().ContentVersion(), "v2");
    auto crate = Done(_catalog->Instantiate("Crate2"));
    EXPECT_TRUE(crate.Succeeded()) << crate.Error();
}

TEST_F(RemoteContentTest, AnUpdatedCatalogueThatFailsItsHashOrRulesIsRefused) {
    // Hash file and catalogue disagree.
    PublishCatalog(BaseEntries(), "v2");
    // The text has the 64 characters of a SHA-256 in hex, so it is refused for its value and not
    // for its length.
    testing::WriteText(_server.Path() / "catalog.hash", std::string(64, 'b'));
    auto update = Done(_catalog->UpdateCatalogs());
    EXPECT_EQ(update.ErrorKind(), AssetErrorKind::ChecksumMismatch);
    // A catalogue that breaks the rules, with a matching hash.
    const std::string broken =
        R"({"format": 1, "entries": [{"key": "X", "type": "nope", "file": "x"}]})";
    testing::WriteText(_server.Path() / "catalog.json", broken);
    // The matching hash carries the broken catalogue past the checksum step, so that the rule
    // check is reached.
    testing::WriteText(_server.Path() / "catalog.hash", Sha256Hex(broken));
    auto invalid = Done(_catalog->UpdateCatalogs());
    EXPECT_EQ(invalid.ErrorKind(), AssetErrorKind::InvalidCatalog);
    EXPECT_THAT(invalid.Error(), HasSubstr("entries[0].type: expected "));
    // After both refusals the catalogue in use is still the shipped one, and nothing was stored
    // for the next start.
    EXPECT_EQ(_catalog->Data().ContentVersion(), "v1");
    EXPECT_FALSE(std::filesystem::exists(_cache.Path() / "catalog.json"));
}

}  // namespace
}  // namespace engine
