/*
 * Checks the devserver from its command line to its running process. The option tests call only
 * the parser; the bundle test uses the shared fixture and restarts its server with a changed
 * option. The HTTPS and start-up failure tests build their own DevServer in a scratch folder,
 * because they need certificates or paths that the fixture does not set up. The last test spawns
 * the built program and deals with it only from outside, through a pipe, a socket, a signal and
 * the files it leaves.
 */
#include "apps/trelk-devserver/DevServer.h"
#include "apps/trelk-devserver/DevServerOptions.h"
#include "module/records/BackendBodies.h"
#include "module/records/RecordJson.h"
#include "module/records/TrelkData.h"
#include "module/records/WebResponse.h"
#include "platform/http/HttpClient.h"
#include "tests/apps/trelk-devserver/DevServerFixture.h"
#include "tests/engine/async/AsyncTestRuntime.h"
#include "tests/platform/http/TestCertificates.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program. It is handed to posix_spawn below so that the
// child gets the environment of the test.
extern char** environ;

namespace trelk::devserver {
namespace {

namespace fs = std::filesystem;

// A repeated --token adds to the list in the order given, while the other options are given once.
// With no arguments the parser must still return usable defaults, among them port 0, which lets
// the system pick a free port.
TEST(DevServerOptionsTest, EveryOptionIsRead) {
    const std::vector<std::string> args = {"--port",        "8123",     "--data",     "some/dir",
                                           "--token",       "one",      "--token",    "two",
                                           "--api-version", "/api/v2/", "--tls-cert", "c.pem",
                                           "--tls-key",     "k.pem",    "--host",     "0.0.0.0"};
    const DevServerOptions options = ParseDevServerOptions(args);
    EXPECT_EQ(options.Port, 8123);
    EXPECT_EQ(options.DataDir, fs::path("some/dir"));
    EXPECT_EQ(options.Tokens, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(options.ApiVersion, "/api/v2/");
    EXPECT_EQ(options.TlsCertificate, fs::path("c.pem"));
    EXPECT_EQ(options.TlsKey, fs::path("k.pem"));
    EXPECT_EQ(options.Host, "0.0.0.0");
    EXPECT_TRUE(options.UsesTls());

    const DevServerOptions defaults = ParseDevServerOptions({});
    EXPECT_EQ(defaults.Port, 0);
    EXPECT_EQ(defaults.ApiVersion, "/v1/");
    EXPECT_EQ(defaults.Host, "127.0.0.1");
    EXPECT_FALSE(defaults.UsesTls());
}

// Each case pairs a command line with the option its error message must name. That is not always
// the option typed: --tls-cert alone is refused for the lack of --tls-key. The version prefix
// needs a slash at both ends, so "/v1" fails for its end, while "/v(1)/" has both and fails for
// its parentheses. Port 70000 is above the highest TCP port, 65535.
TEST(DevServerOptionsTest, UnusableCommandLinesAreRefusedNamingTheOption) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--port"}, "--port"},
        {{"--port", "http"}, "--port"},
        {{"--port", "70000"}, "--port"},
        {{"--port", "-1"}, "--port"},
        {{"--api-version", "v1"}, "--api-version"},
        {{"--api-version", "/v1"}, "--api-version"},
        {{"--api-version", "/v(1)/"}, "--api-version"},
        {{"--tls-cert", "c.pem"}, "--tls-key"},
        {{"--token", ""}, "--token"},
        {{"--bundles", "no/such/folder"}, "--bundles"},
        {{"--verbose"}, "--verbose"},
    };
    for (const auto& [args, named] : cases) {
        SCOPED_TRACE(args.front());
        // An exception of another type is not caught here and fails the test through gtest, so the
        // parser must report these cases as OptionsError.
        try {
            (void)ParseDevServerOptions(args);
            ADD_FAILURE() << "accepted";
        } catch (const OptionsError& e) {
            EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << e.what();
        }
    }
}

using DevServerBundlesTest = testing::DevServerTest;

TEST_F(DevServerBundlesTest, ServesTheBundleFolderOnlyWhenGivenOne) {
    EXPECT_EQ(Get("/bundles/catalog.json", "")->status, 404);  // no bundle folder, no route

    const fs::path bundles = sandbox / "bundles";
    fs::create_directories(bundles);
    {
        // The unnamed stream is closed at the end of this statement, so the text is on disk before
        // the server is asked for it.
        std::ofstream(bundles / "catalog.hash") << "abc123";
    }
    // Lies one level above the bundle folder, exactly where "../secret.txt" would lead from inside
    // it.
    std::ofstream(sandbox / "secret.txt") << "outside";
    options.BundlesDir = bundles;
    // The running server was built without a bundle folder; the changed option takes effect only
    // with a new one.
    Restart();
    auto served = Get("/bundles/catalog.hash", "");  // public, like a CDN
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
    EXPECT_EQ(served->body, "abc123");
    EXPECT_EQ(Get("/bundles/missing.bundle", "")->status, 404);
    // An escaped traversal no longer matches the one-segment route once decoded: refused either way.
    auto traversal = Get("/bundles/..%2Fsecret.txt", "");
    ASSERT_TRUE(traversal);
    // Any error status will do here; what counts is that the text of the outer file is not in the
    // answer.
    EXPECT_GE(traversal->status, 400);
    EXPECT_EQ(traversal->body.find("outside"), std::string::npos);
    // No such file was created, yet the answer is 400 and not 404: a name starting with a dot is
    // refused as a name.
    EXPECT_EQ(Get("/bundles/.hidden", "")->status, 400);
}

// The base class supplies the queue and the stepping that the module's asynchronous client needs
// to finish a request.
class DevServerHttpsTest : public engine::testing::AsyncTest {};

TEST_F(DevServerHttpsTest, ServesHttpsWithTheGivenCertificateToTheModulesClient) {
    const engine::testing::ScratchFolder scratch;
    const fs::path folder = scratch.Path();
    const auto certs = platform::testing::WriteTestCertificates(folder / "certs", {"IP:127.0.0.1"});
    DevServerOptions options;
    options.DataDir = folder / "data";
    options.Tokens = {testing::AliceToken};
    options.TlsCertificate = certs.ServerCertificate;
    options.TlsKey = certs.ServerKey;
    DevServer server(options);
    server.Start();
    // Searching backwards from position 0 can match only at the start, so this is a "starts with"
    // check that leaves the port open.
    ASSERT_EQ(server.Origin().rfind("https://127.0.0.1:", 0), 0u);

    // The host's upload, over TLS, trusting the test CA.
    httplib::Client host(server.Origin());
    host.set_ca_cert_path(certs.CaCertificate.string());
    host.enable_server_certificate_verification(true);
    auto uploaded =
        host.Post("/v1/posts/spray/", {{"Authorization", "Bearer " + testing::AliceToken}},
                  testing::PublishUpload());
    ASSERT_TRUE(uploaded) << httplib::to_string(uploaded.error());
    ASSERT_EQ(uploaded->status, 200) << uploaded->body;
    // Both pointers are followed unchecked; the status check above is what makes an id expected
    // here.
    const std::string id =
        *trelk::FromJson<trelk::WebResponse<trelk::CreateTrelkResponse>>(uploaded->body)
             .Data->TrelkId;

    // The module's side: its HTTP client with the devserver's CA as the extra CA file.
    platform::HttpClientSettings settings;
    settings.ExtraCaFile = certs.CaCertificate.string();
    platform::HttpClient module(queue, settings);
    module.SetDefaultHeader("Accept", "application/json");
    module.SetDefaultHeader("Authorization", "Bearer " + testing::AliceToken);
    engine::Task<platform::HttpResult> task =
        module.Get(server.ApiBaseUrl() + "posts/spray/" + id + "/");
    // Get() only hands back a task. The test steps the fixture until the task is complete, and
    // only then takes the result, moving it out of a task that is not used again.
    ASSERT_TRUE(StepUntilWorkersDone([&] { return task.IsCompleted(); }));
    const platform::HttpResult result = std::move(task).Result();
    // A transport failure, such as a refused certificate, gives a result without a response, so
    // this has to be checked before Response() is read.
    ASSERT_TRUE(result.HasResponse()) << result.Error().Message;
    EXPECT_EQ(result.Response().StatusCode, 200);
    const auto detail =
        trelk::FromJson<trelk::WebResponse<trelk::TrelkDetailData>>(result.Response().Body);
    ASSERT_TRUE(detail.Data && detail.Data->TrelkData);
    EXPECT_EQ(detail.Data->TrelkData->Id, id);
    // The upload carried a local path in this field. The server must have replaced it with an
    // address of its own, including the https scheme.
    EXPECT_EQ(detail.Data->TrelkData->SprayThumbnail->Url->rfind(server.Origin() + "/files/", 0),
              0u);
}

TEST(DevServerErrorsTest, AnUnusableCertificateOrDataFolderFailsAtStartWithTheReason) {
    const engine::testing::ScratchFolder scratch;
    const fs::path folder = scratch.Path();
    {
        // A regular file stands where a folder is needed, so no data folder can be created beneath
        // it.
        std::FILE* file = std::fopen((folder / "not-a-folder").c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    DevServerOptions badData;
    badData.DataDir = folder / "not-a-folder" / "data";
    // The constructor itself has to throw; Start() is not reached in either half of this test.
    EXPECT_THROW(DevServer{badData}, DevServerError);

    DevServerOptions badTls;
    badTls.DataDir = folder / "data";
    badTls.TlsCertificate = folder / "missing-cert.pem";
    badTls.TlsKey = folder / "missing-key.pem";
    try {
        DevServer server(badTls);
        ADD_FAILURE() << "started without a certificate";
    } catch (const DevServerError& e) {
        // Both files are absent, and the message must name the certificate.
        EXPECT_NE(std::string(e.what()).find("missing-cert.pem"), std::string::npos) << e.what();
    }
}

// The executable, as the runner starts it: the address on one line of standard output, then
// serving until SIGTERM.
TEST(DevServerExecutableTest, PrintsItsAddressServesAndStopsOnSigterm) {
    const engine::testing::ScratchFolder scratch;
    const fs::path folder = scratch.Path();
    const std::string program = TRELK_BINARY_DIR "/apps/trelk-devserver/trelk-devserver";
    const std::string data = (folder / "data").string();
    std::vector<std::string> args = {program,   "--port",           "0", "--data", data,
                                     "--token", testing::AliceToken};
    // The pointers refer to the strings in args, so args must stay unchanged until the spawn. The
    // list has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the write end of the pipe. The read end belongs to the
    // test alone, so it is closed in the child.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its own write end, or the last read loop would never see the end of
    // the pipe.
    close(out[1]);

    std::string line;
    char c = 0;
    // Reading one byte at a time stops exactly after the line break, which leaves later output in
    // the pipe for the check at the end. If the child dies early, the loop ends and the prefix
    // check fails.
    while (read(out[0], &c, 1) == 1 && c != '\n') {
        line += c;
    }
    const std::string prefix = "listening on http://127.0.0.1:";
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    const int port = std::stoi(line.substr(prefix.size()));
    EXPECT_GT(port, 0);

    httplib::Client client("127.0.0.1", port);
    auto result = client.Get("/v1/posts/spray/unknown/",
                             {{"Authorization", "Bearer " + testing::AliceToken}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 404);
    EXPECT_EQ(result->body, R"({"code":404,"msg":"Spray not found","data":null})");

    // The child has to handle the signal and return 0: a process killed by SIGTERM is not counted
    // as exited, so WIFEXITED would be false.
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Nothing more on standard output than the address line.
    std::string rest;
    // The pipe keeps unread bytes after the child has gone, and read returns 0 once they are used
    // up.
    while (read(out[0], &c, 1) == 1) {
        rest += c;
    }
    close(out[0]);
    EXPECT_EQ(rest, "");
    EXPECT_TRUE(fs::exists(folder / "data" / "devserver.sqlite"));
}

}  // namespace
}  // namespace trelk::devserver
