#pragma once
// A devserver started in-process on a free loopback port, with its data in a fresh folder of
// the test's own, two users' tokens, and the published record a creation would hand over.

#include "apps/trelk-devserver/DevServer.h"
#include "module/records/TrelkData.h"
#include "tests/support/ScratchFolder.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace trelk::devserver::testing {

inline const std::string AliceToken = "alice-token-7f3a";
inline const std::string BobToken = "bob-token-91c2";

// Bytes that read as each kind of file (the server judges a file by its first bytes).
inline const std::string PhotoJpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "watermarked photo";
inline const std::string ContextJpeg = std::string("\xFF\xD8\xFF\xDB", 4) + "camera picture";
inline const std::string PicturePng0 = std::string("\x89PNG\r\n\x1A\n", 8) + "imported zero";
inline const std::string PicturePng1 = std::string("\x89PNG\r\n\x1A\n", 8) + "imported one";
inline const std::string VideoMp4 = std::string(
                                        "\0\0\0\x18"
                                        "ftypmp42\0\0\0\0",
                                        16) +
                                    "frames";

// What a publish produced: local paths in the record, as the module writes them.
[[nodiscard]] trelk::TrelkData PublishedRecord();

// The upload a host makes for PublishedRecord(): the JSON and one part per file.
[[nodiscard]] httplib::MultipartFormDataItems PublishUpload();
[[nodiscard]] httplib::MultipartFormDataItems PublishUpload(const std::string& recordJson);

class DevServerTest : public ::testing::Test {
protected:
    DevServerTest();
    ~DevServerTest() override;

    // A new server over the same data folder (the previous one stopped).
    void Restart();

    [[nodiscard]] httplib::Result Get(const std::string& path,
                                      const std::string& token = AliceToken);
    [[nodiscard]] httplib::Result PostJson(const std::string& path, const std::string& body,
                                           const std::string& token = AliceToken);
    [[nodiscard]] httplib::Result Upload(const httplib::MultipartFormDataItems& items,
                                         const std::string& token = AliceToken);
    // Uploads PublishUpload() and returns the new id (fails the test otherwise).
    [[nodiscard]] std::string PublishSample(const std::string& token = AliceToken);
    // Every file anywhere under the test's folder, relative to it.
    [[nodiscard]] std::vector<std::string> FilesUnderSandbox() const;

    [[nodiscard]] static httplib::Headers Bearer(const std::string& token);

    engine::testing::ScratchFolder scratch;
    std::filesystem::path sandbox = scratch.Path();  // the data folder is inside it
    std::filesystem::path dataDir;
    DevServerOptions options;
    std::unique_ptr<DevServer> server;
    std::unique_ptr<httplib::Client> client;
};

}  // namespace trelk::devserver::testing
