/*
 * Exercises the dev server's backend over HTTP and then looks behind the answers, at the database
 * counts, the files on disk and the captured log. Most tests publish a sample first and build
 * their paths and bodies from the id it returns; the test of refused uploads starts empty, so that
 * its zero counts mean something. Failed calls share one envelope check, which holds the HTTP
 * status and the code in the body to the same value. Two tests restart the server to see what its
 * data folder carries over.
 */
#include "apps/trelk-devserver/BackendRecords.h"
#include "apps/trelk-devserver/BackendService.h"
#include "apps/trelk-devserver/FileStore.h"
#include "apps/trelk-devserver/TokenAuthenticator.h"
#include "engine/base/log.h"
#include "module/records/BackendBodies.h"
#include "module/records/RecordJson.h"
#include "module/records/WebResponse.h"
#include "tests/apps/support/RunProgram.h"
#include "tests/apps/trelk-devserver/DevServerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace trelk::devserver::testing {
namespace {

namespace fs = std::filesystem;

using EmptyAnswer = trelk::WebResponse<trelk::EmptyWebResponse>;
using DetailAnswer = trelk::WebResponse<trelk::TrelkDetailData>;

std::string SprayPath(const std::string& id) {
    return "/v1/posts/spray/" + id + "/";
}

// The same body serves collecting and uncollecting; only the path tells the two apart.
std::string CollectionBody(const std::string& id) {
    trelk::SprayCollectionRequest body;
    body.SprayId = id;
    return trelk::ToJson(body);
}

// The envelope of a failed call, read the way the module reads any answer.
void ExpectEnvelopeError(const httplib::Result& result, int status) {
    // A fatal failure here leaves this helper only, not the test that called it.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, status) << result->body;
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
    const auto answer = trelk::FromJson<EmptyAnswer>(result->body);
    // The status travels twice, in the HTTP line and in the envelope, and the two must agree: a
    // 404 answer also carries code 404.
    EXPECT_EQ(answer.Code, status);
    EXPECT_TRUE(answer.Message && !answer.Message->empty());
    EXPECT_FALSE(answer.Data.has_value());
}

using BackendServiceTest = DevServerTest;

TEST_F(BackendServiceTest, APublishedUploadDownloadsByIdWithServedFilesInPlaceOfLocalPaths) {
    const std::string id = PublishSample();
    // Fatal, because the id goes into the paths below as it is, without URL encoding.
    ASSERT_TRUE(BackendService::IsValidSprayId(id)) << id;

    auto result = Get(SprayPath(id));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
    // Read exactly as the discovery flow reads it: the pictures must be objects by now.
    const DetailAnswer answer = trelk::FromJson<DetailAnswer>(result->body);
    EXPECT_EQ(answer.Code, 200);
    ASSERT_TRUE(answer.Data && answer.Data->TrelkData);
    EXPECT_FALSE(answer.Data->IsCollected);
    EXPECT_EQ(answer.Data->CollectionCount, 0);
    trelk::TrelkData downloaded = *answer.Data->TrelkData;

    // Each file reference is a served address giving back the bytes uploaded for it.
    const std::map<std::string, std::pair<std::string, std::string>> expectedFiles = {
        {"screenShot", {PhotoJpeg, "image/jpeg"}},    {"sprayContext", {ContextJpeg, "image/jpeg"}},
        {"sprayImage", {PhotoJpeg, "image/jpeg"}},  // the photo becomes the main picture
        {"userPicture0", {PicturePng0, "image/png"}}, {"userPicture1", {PicturePng1, "image/png"}},
        {"previewVideo", {VideoMp4, "video/mp4"}},
    };
    std::map<std::string, std::string> servedUrls;
    // Each slot pairs an upload part's name with a pointer to the matching address inside the
    // record, so reading a slot reads `downloaded` itself.
    for (const FileSlot& slot : FileSlots(downloaded)) {
        SCOPED_TRACE(slot.PartName);
        const auto expected = expectedFiles.find(slot.PartName);
        if (expected == expectedFiles.end()) {
            EXPECT_FALSE(*slot.Url) << **slot.Url;  // the video thumbnail: none was published
            continue;
        }
        ASSERT_TRUE(*slot.Url);
        const std::string url = **slot.Url;
        // rfind with position 0 can match only at the start, so this is a prefix test that stays
        // cheap on a mismatch.
        ASSERT_EQ(url.rfind(server->Origin() + "/files/", 0), 0u) << url;
        // The client is already bound to the origin and wants a path, so the origin is cut off the
        // served address.
        auto file = client->Get(url.substr(server->Origin().size()));  // no token needed
        ASSERT_TRUE(file);
        EXPECT_EQ(file->status, 200);
        EXPECT_EQ(file->body, expected->second.first);
        EXPECT_EQ(file->get_header_value("Content-Type"), expected->second.second);
        servedUrls[slot.PartName] = url;
    }
    // The loop checks only the slots it meets; this count of six catches an expected file that
    // never turned up as a slot.
    EXPECT_EQ(servedUrls.size(), expectedFiles.size());

    // Apart from the addresses, the id and the owner, the record is the one published.
    trelk::TrelkData expected = PublishedRecord();
    // These lines apply to the published record just the changes the server may make, so the
    // comparison of whole records below fails on a change to any other compared field.
    expected.Id = id;
    expected.Owner = trelk::UserData{};
    expected.Owner->UserId = TokenAuthenticator::UserIdFor(AliceToken);
    for (const FileSlot& slot : FileSlots(expected)) {
        // A slot without a served address keeps what the published record holds, which is how the
        // thumbnail stays empty on both sides.
        if (servedUrls.contains(slot.PartName)) {
            *slot.Url = servedUrls[slot.PartName];
        }
    }
    // The addresses written through the slots above have landed in `expected`, since the slots
    // point into it.
    EXPECT_EQ(downloaded, expected);
    EXPECT_EQ(server->Database().SprayCount(), 1);
}

TEST_F(BackendServiceTest, CollectingAndUncollectingChangeIsCollectedPerUserAndTheCount) {
    const std::string id = PublishSample();
    // Gives the flag as the token's user sees it, together with the count over all users. It
    // returns a value, so it can't use ASSERT, which needs a void function.
    auto detail = [&](const std::string& token) {
        auto result = Get(SprayPath(id), token);
        EXPECT_TRUE(result && result->status == 200);
        // Copied, not bound by reference: the parsed answer is a temporary that is gone after this
        // line.
        const auto data = *trelk::FromJson<DetailAnswer>(result->body).Data;
        return std::make_pair(data.IsCollected, data.CollectionCount);
    };
    auto change = [&](const std::string& path, const std::string& token) {
        auto result = PostJson(path, CollectionBody(id), token);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200) << result->body;
        EXPECT_EQ(trelk::FromJson<EmptyAnswer>(result->body).Code, 200);
    };
    const std::string create = "/v1/posts/collection/create/";
    const std::string remove = "/v1/posts/collection/delete/";

    // The steps build on each other. Alice collects: she sees true and 1, Bob false and 1. Her
    // second call adds nothing, so Bob's brings the count to 2, not 3. Her removal leaves 1, and
    // repeating it must not take Bob's away.
    change(create, AliceToken);
    EXPECT_EQ(detail(AliceToken), std::make_pair(true, 1));
    EXPECT_EQ(detail(BobToken), std::make_pair(false, 1));
    change(create, AliceToken);  // twice is still once
    change(create, BobToken);
    EXPECT_EQ(detail(BobToken), std::make_pair(true, 2));
    change(remove, AliceToken);
    EXPECT_EQ(detail(AliceToken), std::make_pair(false, 1));
    change(remove, AliceToken);  // not collected: nothing changes
    EXPECT_EQ(detail(BobToken), std::make_pair(true, 1));
}

TEST_F(BackendServiceTest, AWrongOrMissingTokenGets401AndChangesNothing) {
    const std::string id = PublishSample();
    struct Credential {
        std::string Name;
        httplib::Headers Headers;
    };
    const std::vector<Credential> credentials = {
        {"none", {}},
        {"unknown token", {{"Authorization", "Bearer not-a-known-token"}}},
        {"empty bearer", {{"Authorization", "Bearer "}}},
        {"other scheme", {{"Authorization", "Basic " + AliceToken}}},
        {"token without scheme", {{"Authorization", AliceToken}}},
        {"a known token's prefix", {{"Authorization", "Bearer " + AliceToken.substr(0, 5)}}},
    };
    // Both bodies are valid and name a spray that exists, so the credential is the one thing left
    // to refuse.
    const std::string collect = CollectionBody(id);
    const std::string donate = R"({"sprayId":")" + id + R"(","charityId":7})";
    // Six credentials against five calls make thirty requests, and each must fail in the same way,
    // whether it reads or writes.
    for (const auto& credential : credentials) {
        SCOPED_TRACE(credential.Name);
        // httplib::Result can be moved but not copied, so the vector is filled by push_back, not
        // from a braced list; the lambda called on the spot lets it be const all the same.
        const std::vector<httplib::Result> results = [&] {
            std::vector<httplib::Result> r;
            r.push_back(client->Get(SprayPath(id), credential.Headers));
            r.push_back(client->Post("/v1/posts/collection/create/", credential.Headers, collect,
                                     "application/json"));
            r.push_back(client->Post("/v1/posts/collection/delete/", credential.Headers, collect,
                                     "application/json"));
            r.push_back(client->Post("/v1/posts/donation-form/create/", credential.Headers, donate,
                                     "application/json"));
            r.push_back(client->Post("/v1/posts/spray/", credential.Headers, PublishUpload()));
            return r;
        }();
        for (const auto& result : results) {
            ExpectEnvelopeError(result, 401);
            // HTTP requires a 401 to name the scheme it expects, so the header is checked along
            // with the envelope.
            EXPECT_EQ(result->get_header_value("WWW-Authenticate"), "Bearer");
        }
    }
    // The one spray is the sample: none of the six refused uploads was stored, and neither
    // collections nor donations moved.
    EXPECT_EQ(server->Database().SprayCount(), 1);
    EXPECT_EQ(server->Database().CollectionCount(id), 0);
    EXPECT_EQ(server->Database().DonationCount(id), 0);
    // The scheme is case-insensitive, as HTTP has it.
    auto lowerCase = client->Get(SprayPath(id), {{"Authorization", "bearer " + AliceToken}});
    // A success at the end also shows that the refusals above came from the credentials and not
    // from a path that never works.
    ASSERT_TRUE(lowerCase);
    EXPECT_EQ(lowerCase->status, 200);
}

TEST_F(BackendServiceTest, AnUnknownIdGetsTheNotFoundEnvelope) {
    const std::string id = PublishSample();
    // One id is long and hexadecimal, the other a single letter. Both are well formed, so they get
    // 404, where the malformed ids of the next test get 400 from the same collection call.
    for (const std::string& unknown : {std::string("0123456789abcdef0123"), std::string("x")}) {
        SCOPED_TRACE(unknown);
        auto result = Get(SprayPath(unknown));
        ExpectEnvelopeError(result, 404);
        EXPECT_EQ(trelk::FromJson<EmptyAnswer>(result->body).Message, "Spray not found");
        // The writing calls must look the spray up as well, or a collection or donation could
        // refer to a record that does not exist.
        ExpectEnvelopeError(PostJson("/v1/posts/collection/create/", CollectionBody(unknown)), 404);
        ExpectEnvelopeError(PostJson("/v1/posts/donation-form/create/",
                                     R"({"sprayId":")" + unknown + R"(","charityId":7})"),
                            404);
    }
    EXPECT_EQ(server->Database().CollectionCount(id), 0);
}

TEST_F(BackendServiceTest, PathTraversalAndInjectionInIdsAndFileNamesAreRefused) {
    const std::string id = PublishSample();
    // These ids travel in the URL, some of them percent-encoded: "%2e%2e" decodes to two dots,
    // "%2F" to a slash and "%00" to a NUL byte.
    const std::vector<std::string> badIds = {
        "..",    "%2e%2e",           "..%2F..%2Fdevserver.sqlite", "a.b",
        "x%00y", "x'%20OR%20'1'='1", std::string(65, 'a'),
    };
    for (const auto& bad : badIds) {
        SCOPED_TRACE(bad);
        auto result = Get(SprayPath(bad));
        ASSERT_TRUE(result);
        // Either status counts as a refusal, but the body must still be the envelope, with the
        // same code as the HTTP status.
        EXPECT_TRUE(result->status == 400 || result->status == 404) << result->status;
        EXPECT_EQ(trelk::FromJson<EmptyAnswer>(result->body).Code, result->status);
    }
    // Ids in a JSON body reach the server without URL decoding, so the answer is pinned to 400,
    // for the empty id too.
    for (const std::string& bad : {std::string("../../etc/passwd"), std::string("' OR 1=1 --"),
                                   std::string(""), std::string("a/b")}) {
        SCOPED_TRACE(bad);
        ExpectEnvelopeError(PostJson("/v1/posts/collection/create/", CollectionBody(bad)), 400);
    }
    // The list tries the database by name, by plain and encoded steps upwards, and under a name
    // shaped like a stored one but with the wrong extension.
    const std::vector<std::string> badFiles = {
        "/files/devserver.sqlite",
        "/files/..",
        "/files/%2e%2e",
        "/files/..%2Fdevserver.sqlite",
        "/files/../devserver.sqlite",
        "/files/0123456789abcdef0123456789abcdef.sqlite",
        "/files/0123456789abcdef0123456789abcdef.jpg",  // well formed, but no such file
    };
    for (const auto& bad : badFiles) {
        SCOPED_TRACE(bad);
        auto result = client->Get(bad);
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->status == 400 || result->status == 404) << result->status;
        // Looks for the envelope's key in the raw text, so a bare error page would fail here.
        EXPECT_NE(result->body.find("\"code\":"), std::string::npos) << result->body;
    }

    // A record and parts naming paths outside: stored under names the server makes up.
    trelk::TrelkData record = PublishedRecord();
    // The title must come back character for character, and the spray count must still work
    // afterwards: the text is stored as data and does not run as SQL.
    record.Title = "'); DROP TABLE sprays; --";
    record.SprayThumbnail = trelk::ImageData{"../../../../outside.jpg"};
    auto upload = PublishUpload(trelk::ToJson(record));
    for (auto& part : upload) {
        // Only the file name the client claims is changed; the part's own name stays, as that is
        // what ties it to the record.
        part.filename = "../../../escape-" + part.name;
    }
    auto result = Upload(upload);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
    // The id is copied out of the parsed answer, a temporary that ends with this statement.
    const std::string second =
        *trelk::FromJson<trelk::WebResponse<trelk::CreateTrelkResponse>>(result->body)
             .Data->TrelkId;
    auto detail = Get(SprayPath(second));
    ASSERT_TRUE(detail && detail->status == 200);
    EXPECT_EQ(trelk::FromJson<DetailAnswer>(detail->body).Data->TrelkData->Title, record.Title);
    EXPECT_EQ(server->Database().SprayCount(), 2);  // the table is still there

    // Walks whatever the server wrote: a file in the store must have a name of the store's own
    // form, and anything else must belong to the database.
    for (const auto& file : FilesUnderSandbox()) {
        SCOPED_TRACE(file);
        if (file.starts_with("data/files/")) {
            EXPECT_TRUE(FileStore::IsStoredName(file.substr(std::string("data/files/").size())));
        } else {
            // A prefix test, because SQLite may keep companion files beside the database, such as
            // one ending in "-journal" or "-wal".
            EXPECT_TRUE(file.starts_with("data/devserver.sqlite")) << file;
        }
    }
    // The walk above stays inside the sandbox, so the folder around it is checked by name.
    EXPECT_FALSE(fs::exists(sandbox.parent_path() / "outside.jpg"));
    EXPECT_FALSE(fs::exists(sandbox.parent_path() / "escape-screenShot"));
}

TEST_F(BackendServiceTest, ABadUploadIsRefusedWithItsReasonAndStoresNothing) {
    const std::string recordJson = trelk::ToJson(PublishedRecord());
    // The three helpers each start from a fresh valid upload and change one thing, so a refusal
    // can be put down to that change.
    auto without = [&](const std::string& name) {
        auto items = PublishUpload();
        std::erase_if(items, [&](const auto& part) { return part.name == name; });
        return items;
    };
    auto with = [&](httplib::MultipartFormData extra) {
        auto items = PublishUpload();
        items.push_back(std::move(extra));
        return items;
    };
    auto replaced = [&](const std::string& name, std::string content) {
        auto items = PublishUpload();
        // Replaces the content only; the part keeps its name, file name and type, so the server
        // has to judge the bytes themselves.
        for (auto& part : items) {
            if (part.name == name) {
                part.content = std::move(content);
            }
        }
        return items;
    };
    // This record names no video while its upload still carries one, the reverse of a missing
    // file.
    trelk::TrelkData noVideo = PublishedRecord();
    noVideo.Video.reset();

    struct Case {
        std::string Name;
        httplib::MultipartFormDataItems Items;
        // The message must contain this text, usually the name of the part at fault, so that a
        // case refused for some other reason does not pass.
        std::string MessagePart;
    };
    // Some limits in numbers: 1e677 is far beyond the largest double, about 1.8e308, and the
    // 100,000 brackets are correctly paired, so depth alone is wrong with them.
    const std::vector<Case> cases = {
        {"no record", without("spray"), "\"spray\""},
        {"record not JSON", replaced("spray", "{not json"), "not JSON"},
        {"number too large for a double", replaced("spray", R"({"height":1e677})"), "not JSON"},
        {"record nested too deeply",
         replaced("spray",
                  R"({"extra":)" + std::string(100000, '[') + std::string(100000, ']') + "}"),
         "deeper than 256 levels"},
        {"record not an object", replaced("spray", "[1,2]"), "JSON object"},
        {"record of the wrong shape", replaced("spray", R"({"stickers":"many"})"), "stickers"},
        {"picture key of the wrong type", replaced("spray", R"({"screenShotPath":5})"),
         "screenShotPath"},
        {"file missing", without("userPicture1"), "\"userPicture1\""},
        {"picture that is not one", replaced("sprayContext", "GIF? no, text"), "\"sprayContext\""},
        {"video that is not one", replaced("previewVideo", std::string(PhotoJpeg)),
         "\"previewVideo\""},
        {"part for a file not named", PublishUpload(trelk::ToJson(noVideo)), "\"previewVideo\""},
        {"unknown part", with({"extra", "x", "x.bin", "application/octet-stream"}), "\"extra\""},
        {"repeated part", with({"screenShot", PhotoJpeg, "again.jpg", "image/jpeg"}),
         "\"screenShot\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto result = Upload(c.Items);
        ExpectEnvelopeError(result, 400);
        const auto message = trelk::FromJson<EmptyAnswer>(result->body).Message.value_or("");
        EXPECT_NE(message.find(c.MessagePart), std::string::npos) << message;
    }
    // The record itself is valid here; it is refused because it comes as a plain JSON body and not
    // as a multipart form.
    auto plain =
        client->Post("/v1/posts/spray/", Bearer(AliceToken), recordJson, "application/json");
    ExpectEnvelopeError(plain, 400);

    // Nothing was published in this test, so zero and an empty folder show that a refused upload
    // leaves neither a record nor a stored or partial file.
    EXPECT_EQ(server->Database().SprayCount(), 0);
    EXPECT_TRUE(fs::is_empty(dataDir / "files"));
}

// The JSON reader stops at a NUL byte; what follows must not slip through as ignored text.
TEST_F(BackendServiceTest, BodiesWithTextAfterANulByteAreRefused) {
    const std::string id = PublishSample();
    // The explicit length keeps the leading NUL; built from the literal alone, the string would
    // end there and be empty. The four braces after it are not valid JSON.
    const std::string trailer("\0{{{{", 5);
    // Adding std::string objects carries the NUL along, so the server receives the full body with
    // the text behind it.
    ExpectEnvelopeError(PostJson("/v1/posts/collection/create/", CollectionBody(id) + trailer),
                        400);
    ExpectEnvelopeError(PostJson("/v1/posts/donation-form/create/",
                                 R"({"sprayId":")" + id + R"(","charityId":7})" + trailer),
                        400);
    ExpectEnvelopeError(Upload(PublishUpload(trelk::ToJson(PublishedRecord()) + trailer)), 400);
    EXPECT_EQ(server->Database().CollectionCount(id), 0);
    EXPECT_EQ(server->Database().DonationCount(id), 0);
    // The one spray is the sample published at the start; the upload with the trailer added none.
    EXPECT_EQ(server->Database().SprayCount(), 1);
}

// The upload reads its record with the same reader as trelk-record: one object of 100,000 keys
// takes about as long as the tool needs, not the quadratic time of building an ordered DOM
// member by member.
TEST_F(BackendServiceTest, AnUploadWithAHugeObjectReadsInAboutTheToolsTime) {
    trelk::TrelkData record = PublishedRecord();
    // Ensures that the JSON has an owner object for the keys to go into.
    record.Owner = trelk::UserData{};
    std::string keys;
    for (int i = 0; i < 100'000; ++i) {
        // Each key ends in a comma, the last one too, so the inserted text needs a member of the
        // owner's own after it to stay valid JSON.
        keys += "\"key" + std::to_string(i) + "\":\"value\",";
    }
    std::string json = trelk::ToJson(record);
    const std::string owner = "\"owner\":{";
    // Inserted right behind the opening brace, ahead of the owner's own members.
    json.insert(json.find(owner) + owner.size(), keys);
    const std::string file = (sandbox / "huge-owner.json").string();
    std::ofstream(file, std::ios::binary) << json;

    using Clock = std::chrono::steady_clock;
    // The tool's run is the yardstick, so no fixed number of seconds has to suit every machine. It
    // includes starting the process and reading the file.
    const auto toolStart = Clock::now();
    const auto tool = trelk::testing::RunProgram(TRELK_RECORD_TOOL, {"validate", file},
                                                 (sandbox / "tool").string());
    const std::chrono::duration<double> toolTime = Clock::now() - toolStart;
    // The tool must have accepted the whole record; a run that gave up early would make the
    // yardstick far too short.
    ASSERT_EQ(tool.Out, file + ": OK (published form)\n") << tool.Err;

    const auto uploadStart = Clock::now();
    auto result = Upload(PublishUpload(json));
    const std::chrono::duration<double> uploadTime = Clock::now() - uploadStart;
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200) << result->body;
    // The factor leaves room for the server's other work: if the tool takes 0.2 s, the upload must
    // finish in under 1 s. Quadratic reading of 100,000 keys would far exceed that.
    EXPECT_LT(uploadTime.count(), 5 * toolTime.count())
        << "upload " << uploadTime.count() << " s, tool " << toolTime.count() << " s";
}

TEST_F(BackendServiceTest, ADonationGoesToTheSpraysOwnCharityOnly) {
    const std::string id = PublishSample();
    // Returns the raw result, so each call below can state whether it expects success or refusal.
    auto donate = [&](int charity) {
        trelk::DonateCreateForm form;
        form.TrelkId = id;
        form.CharityId = charity;
        return PostJson("/v1/posts/donation-form/create/", trelk::ToJson(form));
    };
    // The sample's charity is 7: this donation counts, while 8 is refused although the spray
    // exists.
    auto accepted = donate(7);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->status, 200) << accepted->body;
    EXPECT_EQ(server->Database().DonationCount(id), 1);
    ExpectEnvelopeError(donate(8), 400);
    // A form without a spray id and a body that is not JSON both get 400, not a server error.
    ExpectEnvelopeError(PostJson("/v1/posts/donation-form/create/", R"({"charityId":7})"), 400);
    ExpectEnvelopeError(PostJson("/v1/posts/donation-form/create/", "not json"), 400);
    // Still the one accepted donation; the three refused calls added nothing.
    EXPECT_EQ(server->Database().DonationCount(id), 1);
}

TEST_F(BackendServiceTest, RecordsCollectionsAndFilesSurviveARestart) {
    const std::string id = PublishSample();
    // Collected before the restart, so that the flag and the count read afterwards can only come
    // from stored data.
    ASSERT_EQ(PostJson("/v1/posts/collection/create/", CollectionBody(id))->status, 200);
    Restart();  // a new port, so served addresses must follow the server, not the upload
    auto result = Get(SprayPath(id));
    ASSERT_TRUE(result && result->status == 200);
    const auto data = *trelk::FromJson<DetailAnswer>(result->body).Data;
    EXPECT_TRUE(data.IsCollected);
    EXPECT_EQ(data.CollectionCount, 1);
    const std::string photo = *data.TrelkData->SprayThumbnail->Url;
    // Origin() now gives the new port, so an address saved in full at upload time would fail this
    // test.
    ASSERT_EQ(photo.rfind(server->Origin() + "/files/", 0), 0u) << photo;
    auto file = client->Get(photo.substr(server->Origin().size()));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->body, PhotoJpeg);
}

TEST_F(BackendServiceTest, EachRequestIsLoggedOnOneLineWithoutItsToken) {
    // Set up before the sample is published, because that upload is the first of the three
    // requests whose lines are counted.
    engine::ScopedLogCapture capture;
    const std::string id = PublishSample();
    (void)Get(SprayPath(id) + "?access_token=" + AliceToken);
    (void)Get(SprayPath(id), "wrong-token-123");
    // The server logs a request after answering it, so the last line may still be on its way.
    for (int spins = 0; spins < 10'000'000 && capture.Texts().size() < 3; ++spins) {
        std::this_thread::yield();
    }
    const std::vector<std::string> lines = capture.Texts();
    ASSERT_EQ(lines.size(), 3u);
    // Requests on separate connections are served by separate threads, so lines may come in
    // any order.
    const std::string created = trelk::ToJson(
        trelk::WebResponse<trelk::CreateTrelkResponse>{200, "OK", trelk::CreateTrelkResponse{id}});
    // The upload's line is predicted to the byte by serializing the answer the server should have
    // sent. The GET lines stop at the status, and the arrow right behind the path means that the
    // query is not logged.
    const std::vector<std::string> expectedStarts = {
        "[DevServer] POST /v1/posts/spray/ -> 200, " + std::to_string(created.size()) + " bytes",
        "[DevServer] GET " + SprayPath(id) + " -> 200, ",
        "[DevServer] GET " + SprayPath(id) + " -> 401, ",
    };
    for (const auto& start : expectedStarts) {
        // Three different starts with one match each, among three lines in all, leave no line
        // unexplained and none logged twice.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.starts_with(start); }),
                  1)
            << start;
    }
    // The known token was also sent in a query string and the wrong one in a refused request;
    // neither may show up in a line.
    for (const auto& line : lines) {
        EXPECT_EQ(line.find(AliceToken), std::string::npos) << line;
        EXPECT_EQ(line.find("wrong-token-123"), std::string::npos) << line;
    }
}

// A path decoded from the URL is the client's text: an encoded line break must not start a line
// of its own in the log, nor an escape sequence reach the terminal showing it.
TEST_F(BackendServiceTest, OutsideTextIsEscapedInLogLines) {
    engine::ScopedLogCapture capture;
    // Decoded, the path holds a line feed, then text that mimics a complete log line, then an
    // escape byte with "[2J", and last a backslash followed by "x0a" as ordinary characters.
    auto result = client->Get(
        "/files/a%0a%5BDevServer%5D%20GET%20%2Fv1%2Fposts%2Fspray%2Fx%2F"
        "%20-%3E%20200,%201%20bytes%1b%5B2J%5cx0a");
    ASSERT_TRUE(result);
    for (int spins = 0; spins < 10'000'000 && capture.Texts().empty(); ++spins) {
        std::this_thread::yield();
    }
    const std::vector<std::string> lines = capture.Texts();
    // One request gives one line: the text imitating a log entry must not count as a second.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].find_first_of("\n\r\x1b"), std::string::npos) << lines[0];
    // The backslash is escaped as well: a real line feed shows as \x0a, while the client's typed
    // \x0a shows as \x5cx0a, so the two can't be confused. The imitated status stays inside the
    // path, and the real one follows the last arrow.
    EXPECT_EQ(lines[0].rfind("[DevServer] GET /files/a\\x0a[DevServer] GET /v1/posts/spray/x/ "
                             "-> 200, 1 bytes\\x1b[2J\\x5cx0a -> ",
                             0),
              0u)
        << lines[0];
}

// What a kill -9 in the middle of uploads leaves behind: files still being written, and files
// stored just before the record that would name them was committed.
TEST_F(BackendServiceTest, FilesLeftByACrashAreRemovedAtStartAndCounted) {
    const std::string id = PublishSample();
    const fs::path files = dataDir / "files";
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(files)) {
        kept.push_back(entry.path().filename().string());
    }
    // Six addresses are served for the sample but five files are stored, as the photo serves both
    // as the screenshot and as the main picture.
    ASSERT_EQ(kept.size(), 5u);
    // The first two end in ".partial" and the third has a finished file's name, which gives the 2
    // and the 1 in the message expected below.
    const std::vector<std::string> leftovers = {
        "0123456789abcdef0123456789abcdef.jpg.partial", "upload-3f9c0b7e.partial",
        "fedcba9876543210fedcba9876543210.mp4",  // stored, but no record names it
    };
    for (const auto& name : leftovers) {
        std::ofstream(files / name, std::ios::binary) << "left behind";
    }
    // Its name has neither form, so the clean-up must pass it over; it joins the files expected to
    // stay.
    std::ofstream(files / "README.txt") << "not the store's: left alone";
    kept.push_back("README.txt");

    // The capture must be in place before the restart, since the clean-up reports while the server
    // starts.
    engine::ScopedLogCapture capture;
    Restart();
    std::vector<std::string> remaining;
    for (const auto& entry : fs::directory_iterator(files)) {
        remaining.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so both lists are sorted. Comparing them whole catches a
    // leftover that stayed as well as a file removed by mistake.
    std::sort(remaining.begin(), remaining.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(remaining, kept);
    EXPECT_TRUE(
        capture.Contains("[DevServer] Start-up clean-up: removed 2 partial and 1 "
                         "unreferenced files"));

    // Beyond the names, the record must still load and its photo must still be served with the
    // bytes that were uploaded.
    auto detail = Get(SprayPath(id));
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->status, 200);
    const auto data = *trelk::FromJson<DetailAnswer>(detail->body).Data;
    auto photo = client->Get(data.TrelkData->SprayThumbnail->Url->substr(server->Origin().size()));
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->body, PhotoJpeg);
}

}  // namespace
}  // namespace trelk::devserver::testing
