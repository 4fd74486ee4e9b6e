#include "platform/http/HttpClient.h"

#include "engine/base/log.h"
#include "tests/engine/async/AsyncTestRuntime.h"
#include "tests/platform/http/LoopbackServer.h"
#include "tests/platform/http/TestCertificates.h"
#include "tests/support/RequestLog.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

using testing::Gate;
using testing::LoopbackServer;
using testing::RawHttpServer;

using engine::testing::RequestLog;
using engine::testing::SeenRequest;

// Where and when an awaited request resumed its task.
struct Observed {
    HttpResult Result;
    std::thread::id Thread;
    engine::FramePhase Phase;
};

engine::Task<Observed> SendAndObserve(HttpClient& client, HttpRequest request) {
    HttpResult result = co_await client.Send(std::move(request));
    co_return Observed{std::move(result), std::this_thread::get_id(),
                       engine::FrameLoop::Current()->CurrentPhase()};
}

HttpRequest GetRequest(std::string url) {
    HttpRequest request;
    request.Url = std::move(url);
    return request;
}

HttpClientSettings WithExtraCa(const std::filesystem::path& file) {
    HttpClientSettings settings;
    settings.ExtraCaFile = file.string();
    return settings;
}

class HttpClientTest : public engine::testing::AsyncTest {
protected:
    HttpClientTest() {
        auto echo = [this](const httplib::Request& request, httplib::Response& response) {
            seen.Add(request);
            response.set_header("X-Reply", "reply-" + request.method);
            response.set_content("reply to " + request.method + " " + request.body, "text/plain");
        };
        auto& http = server.Server();
        http.Get("/echo.*", echo);
        http.Post("/echo.*", echo);
        http.Put("/echo.*", echo);
        http.Delete("/echo.*", echo);
        http.Get(R"(/status/(\d+))", [](const httplib::Request& request,
                                        httplib::Response& response) {
            response.status = std::stoi(request.matches[1]);
            if (response.status != 204) {
                response.set_content("body of " + std::string(request.matches[1]), "text/plain");
            }
        });
        http.Get("/old", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/echo/new");
        });
        http.Get("/big", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(5000, 'x'), "application/octet-stream");
        });
        http.Get("/slow", [this](const httplib::Request&, httplib::Response& response) {
            gate->Wait();
            response.set_content("late", "text/plain");
        });
        server.Start();
    }

    void TearDown() override { gate->Open(); }

    // Runs `task` to completion by stepping frames, and gives its result.
    template <typename T>
    T Await(engine::Task<T> task) {
        EXPECT_TRUE(StepUntilWorkersDone([&] { return task.IsCompleted(); }));
        return std::move(task).Result();
    }

    HttpResult Request(HttpClient& target, HttpRequest request) {
        return Await(target.Send(std::move(request)));
    }

    std::string Url(const std::string& path) const { return server.BaseUrl() + path; }

    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    RequestLog seen;
    LoopbackServer server;
    HttpClient client{queue};
};

TEST_F(HttpClientTest, EachMethodReachesTheServerWithItsBodyHeadersAndContentType) {
    struct Case {
        HttpMethod Method;
        std::string Body;
        std::string ContentType;
    };
    const std::vector<Case> cases = {
        {HttpMethod::Get, "", ""},
        {HttpMethod::Post, R"({"spray_id":"abc"})", "application/json"},
        {HttpMethod::Put, "line one\nline two", "text/plain; charset=utf-8"},
        {HttpMethod::Delete, "", ""},
        {HttpMethod::Delete, R"({"id":7})", "application/json"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string method(ToString(c.Method));
        SCOPED_TRACE(method + " #" + std::to_string(i));
        HttpRequest request;
        request.Method = c.Method;
        request.Url = Url("/echo/" + std::to_string(i) + "?q=1");
        request.Body = c.Body;
        request.ContentType = c.ContentType;
        request.Headers = {{"X-Custom", "value " + std::to_string(i)}};
        const HttpResult result = Request(client, request);

        ASSERT_TRUE(result.HasResponse()) << result.Error().Message;
        EXPECT_EQ(result.Response().StatusCode, 200);
        EXPECT_EQ(result.Response().Body, "reply to " + method + " " + c.Body);
        EXPECT_EQ(result.Response().Header("x-reply"), "reply-" + method);

        const SeenRequest at = seen.ForPath("/echo/" + std::to_string(i));
        EXPECT_EQ(at.Method, method);
        EXPECT_EQ(at.Body, c.Body);
        EXPECT_EQ(at.Header("X-Custom"), "value " + std::to_string(i));
        EXPECT_EQ(at.Header("Content-Type"), c.ContentType.empty() ? "<absent>" : c.ContentType);
        EXPECT_EQ(at.Header("Expect"), "<absent>");
    }
}

TEST_F(HttpClientTest, EachRequestKeepsTheDefaultHeadersCurrentWhenItWasSent) {
    client.SetDefaultHeader("Accept", "application/json");
    client.SetDefaultHeader("Authorization", "Bearer first");
    engine::Task<HttpResult> first = client.Get(Url("/echo/first"));
    // Changed while the first request is still in flight.
    client.SetDefaultHeader("authorization", "Bearer second");
    engine::Task<HttpResult> second = client.Get(Url("/echo/second"));
    EXPECT_TRUE(client.RemoveDefaultHeader("AUTHORIZATION"));
    EXPECT_FALSE(client.RemoveDefaultHeader("Authorization"));
    engine::Task<HttpResult> third = client.Get(Url("/echo/third"));
    engine::Task<HttpResult> overridden =
        client.Get(Url("/echo/overridden"), {{"accept", "text/plain"}});

    for (auto* task : {&first, &second, &third, &overridden}) {
        ASSERT_TRUE(Await(std::move(*task)).HasResponse());
    }
    EXPECT_EQ(seen.ForPath("/echo/first").Header("Authorization"), "Bearer first");
    EXPECT_EQ(seen.ForPath("/echo/second").Header("Authorization"), "Bearer second");
    EXPECT_EQ(seen.ForPath("/echo/third").Header("Authorization"), "<absent>");
    EXPECT_EQ(seen.ForPath("/echo/third").Header("Accept"), "application/json");
    EXPECT_EQ(seen.ForPath("/echo/overridden").Header("Accept"), "text/plain");
    EXPECT_EQ(seen.ForPath("/echo/overridden").Headers.count("Accept"), 1u);
    EXPECT_EQ(client.DefaultHeaders(), (HttpHeaders{{"Accept", "application/json"}}));
}

TEST_F(HttpClientTest, ErrorStatusesAreResponsesWithTheirReasonPhraseAndBody) {
    struct Case {
        int Status;
        std::string Reason;
        std::string Body;
    };
    const std::vector<Case> cases = {
        {200, "OK", "body of 200"},
        {201, "Created", "body of 201"},
        {204, "No Content", ""},
        {404, "Not Found", "body of 404"},
        {500, "Internal Server Error", "body of 500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Status);
        const HttpResult result = Await(client.Get(Url("/status/" + std::to_string(c.Status))));
        ASSERT_TRUE(result.HasResponse()) << result.Error().Message;
        EXPECT_EQ(result.Response().StatusCode, c.Status);
        EXPECT_EQ(result.Response().ReasonPhrase, c.Reason);
        EXPECT_EQ(result.Response().Body, c.Body);
        EXPECT_EQ(result.Response().IsSuccess(), c.Status < 300);
    }
}

TEST_F(HttpClientTest, TheReasonPhraseIsTheServersOrTheStandardOneWhenTheStatusLineHasNone) {
    struct Case {
        std::string StatusLine;
        int Status;
        std::string Reason;
    };
    const std::vector<Case> cases = {
        {"HTTP/1.1 404 Nothing Here, Sorry", 404, "Nothing Here, Sorry"},
        {"HTTP/1.1 404", 404, "Not Found"},
        {"HTTP/1.1 503 ", 503, "Service Unavailable"},
        {"HTTP/1.1 299", 299, ""},
        {"HTTP/1.0 200 Fine", 200, "Fine"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.StatusLine);
        RawHttpServer raw(c.StatusLine + "\r\nContent-Length: 4\r\nX-Folded: a\r\n b\r\n\r\nbody");
        const HttpResult result = Await(client.Get(raw.BaseUrl() + "/"));
        ASSERT_TRUE(result.HasResponse()) << result.Error().Message;
        EXPECT_EQ(result.Response().StatusCode, c.Status);
        EXPECT_EQ(result.Response().ReasonPhrase, c.Reason);
        EXPECT_EQ(result.Response().Body, "body");
        EXPECT_EQ(result.Response().Header("X-Folded"), "a b");
    }
}

TEST_F(HttpClientTest, RedirectsAreFollowedAndTheFinalAddressIsReported) {
    const HttpResult result = Await(client.Get(Url("/old")));
    ASSERT_TRUE(result.HasResponse()) << result.Error().Message;
    EXPECT_EQ(result.Response().StatusCode, 200);
    EXPECT_EQ(result.Response().FinalUrl, Url("/echo/new"));
    EXPECT_EQ(result.Response().Body, "reply to GET ");
}

TEST_F(HttpClientTest, TransportFailuresAreErrorValuesNamingTheCause) {
    struct Case {
        std::string Url;
        HttpErrorKind Kind;
        std::string MessageStart;
    };
    const std::string closedPort = std::to_string(testing::ClosedLoopbackPort());
    // A label longer than DNS allows (63 bytes) fails inside the resolver library, so the test
    // sends no query off this machine.
    const std::string unresolvable = "http://" + std::string(70, 'a') + ".invalid/";
    const std::vector<Case> cases = {
        {"http://127.0.0.1:" + closedPort + "/", HttpErrorKind::ConnectionRefused,
         "connection refused: "},
        {unresolvable, HttpErrorKind::NameNotResolved, "name not resolved: "},
        {"ftp://127.0.0.1/file", HttpErrorKind::InvalidUrl, "invalid URL: "},
        {"posts/spray/1/", HttpErrorKind::InvalidUrl, "invalid URL: "},
        {"http://[::1", HttpErrorKind::InvalidUrl, "invalid URL: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Url);
        const HttpResult result = Await(client.Get(c.Url));
        ASSERT_FALSE(result.HasResponse()) << result.Response().StatusCode;
        EXPECT_EQ(result.Error().Kind, c.Kind) << result.Error().Message;
        EXPECT_EQ(result.Error().Message.rfind(c.MessageStart, 0), 0u) << result.Error().Message;
        // The transport's own detail follows the cause.
        EXPECT_GT(result.Error().Message.size(), c.MessageStart.size() + 5);
        EXPECT_EQ(result.Error().Url, c.Url);
        EXPECT_THROW((void)result.Value(), HttpTransportError);
    }
}

TEST_F(HttpClientTest, AnUnansweredRequestTimesOut) {
    HttpRequest request;
    request.Url = Url("/slow");
    request.TimeoutSeconds = 0.2;
    const HttpResult result = Request(client, request);
    ASSERT_FALSE(result.HasResponse());
    EXPECT_EQ(result.Error().Kind, HttpErrorKind::Timeout) << result.Error().Message;
}

TEST_F(HttpClientTest, ABodyOverTheLimitFailsTheRequest) {
    HttpClientSettings settings;
    settings.MaxResponseBytes = 1000;
    HttpClient limited(queue, settings);
    const HttpResult result = Await(limited.Get(Url("/big")));
    ASSERT_FALSE(result.HasResponse());
    EXPECT_EQ(result.Error().Kind, HttpErrorKind::ResponseTooLarge) << result.Error().Message;
    ASSERT_TRUE(Await(client.Get(Url("/big"))).HasResponse());
}

TEST_F(HttpClientTest, ResultsResumeTheAwaitingTaskOnTheMainThreadInTheInputPhase) {
    std::vector<engine::Task<Observed>> tasks;
    for (int i = 0; i < 16; ++i) {
        HttpRequest request;
        request.Url = Url("/echo/" + std::to_string(i));
        tasks.push_back(SendAndObserve(client, request));
    }
    HttpRequest failing;
    failing.Url = "http://127.0.0.1:" + std::to_string(testing::ClosedLoopbackPort()) + "/";
    tasks.push_back(SendAndObserve(client, failing));
    for (auto& task : tasks) {
        const Observed observed = Await(std::move(task));
        EXPECT_EQ(observed.Thread, queue.MainThreadId());
        EXPECT_EQ(observed.Phase, engine::FramePhase::Input);
    }
    EXPECT_EQ(seen.All().size(), 16u);
}

engine::Task<void> SendAndNote(HttpClient& client, HttpRequest request, int index,
                               std::vector<int>& answered) {
    (void)co_await client.Send(std::move(request));
    answered.push_back(index);
}

TEST_F(HttpClientTest, WithWorkersInLockstepEveryAnswerArrivesAtTheNextFrameInSendingOrder) {
    scheduler.SetWorkersInLockstep(true);
    std::vector<int> answered;
    std::vector<engine::Task<void>> tasks;
    for (int i = 0; i < 8; ++i) {
        tasks.push_back(
            SendAndNote(client, GetRequest(Url("/echo/" + std::to_string(i))), i, answered));
    }
    HttpRequest failing;
    failing.Url = "http://127.0.0.1:" + std::to_string(testing::ClosedLoopbackPort()) + "/";
    tasks.push_back(SendAndNote(client, failing, 8, answered));
    Step();
    EXPECT_EQ(answered, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(HttpClientTest, DestroyingTheClientCancelsOpenRequests) {
    auto shortLived = std::make_unique<HttpClient>(queue);
    engine::Task<Observed> inFlight = SendAndObserve(*shortLived, GetRequest(Url("/slow")));
    gate->WaitUntilEntered();  // the request has reached the server and waits for its answer
    shortLived.reset();
    const Observed observed = Await(std::move(inFlight));
    ASSERT_FALSE(observed.Result.HasResponse());
    EXPECT_EQ(observed.Result.Error().Kind, HttpErrorKind::Cancelled);
    EXPECT_EQ(observed.Result.Error().Message.rfind("cancelled: ", 0), 0u);
    EXPECT_EQ(observed.Thread, queue.MainThreadId());
}

TEST_F(HttpClientTest, HeadersThatCouldInjectLinesAreRefusedWithoutEchoingTheirValue) {
    const std::vector<HttpHeader> bad = {
        {"Authorization", "Bearer secret\r\nX-Injected: 1"},
        {"Bad Name", "v"},
        {"", "v"},
    };
    for (const auto& header : bad) {
        SCOPED_TRACE(header.Name);
        const HttpResult result = Await(client.Get(Url("/echo/bad"), {header}));
        ASSERT_FALSE(result.HasResponse());
        EXPECT_EQ(result.Error().Kind, HttpErrorKind::InvalidRequest);
        EXPECT_EQ(result.Error().Message.find("secret"), std::string::npos);
    }
    EXPECT_TRUE(seen.All().empty());
}

TEST_F(HttpClientTest, NoLineLoggedNamesTheAuthorizationHeader) {
    engine::ScopedLogCapture capture;
    engine::Log::SetMinimumLevel(engine::LogLevel::Debug);
    client.SetDefaultHeader("Authorization", "Bearer token-that-must-stay-secret");
    ASSERT_TRUE(Await(client.Get(Url("/echo/ok"))).HasResponse());
    const HttpResult refused = Await(
        client.Get("http://127.0.0.1:" + std::to_string(testing::ClosedLoopbackPort()) + "/"));
    ASSERT_FALSE(refused.HasResponse());
    engine::Log::SetMinimumLevel(engine::LogLevel::Info);
    EXPECT_EQ(refused.Error().Message.find("token-that-must-stay-secret"), std::string::npos);
    for (const auto& line : capture.Texts()) {
        EXPECT_EQ(line.find("token-that-must-stay-secret"), std::string::npos) << line;
    }
}

class HttpsTest : public HttpClientTest {
protected:
    engine::testing::ScratchFolder scratch;
    testing::TestCertificateFiles certs =
        testing::WriteTestCertificates(scratch / "ip", {"IP:127.0.0.1"});
    testing::TestCertificateFiles otherHost =
        testing::WriteTestCertificates(scratch / "other", {"DNS:other-host.example"});

    static std::unique_ptr<LoopbackServer> StartTls(const testing::TestCertificateFiles& files) {
        auto tls = std::make_unique<LoopbackServer>(files.ServerCertificate, files.ServerKey);
        tls->Server().Get("/hello", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("secure hello", "text/plain");
        });
        tls->Start();
        return tls;
    }
};

TEST_F(HttpsTest, AServerWithAPrivateCaIsRefusedUntilItsCaIsTheExtraCaFile) {
    auto tls = StartTls(certs);
    const HttpResult untrusted = Await(client.Get(tls->BaseUrl() + "/hello"));
    ASSERT_FALSE(untrusted.HasResponse());
    EXPECT_EQ(untrusted.Error().Kind, HttpErrorKind::Certificate) << untrusted.Error().Message;
    EXPECT_EQ(untrusted.Error().Message.rfind("certificate problem: ", 0), 0u);

    HttpClient trusting(queue, WithExtraCa(certs.CaCertificate));
    const HttpResult trusted = Await(trusting.Get(tls->BaseUrl() + "/hello"));
    ASSERT_TRUE(trusted.HasResponse()) << trusted.Error().Message;
    EXPECT_EQ(trusted.Response().StatusCode, 200);
    EXPECT_EQ(trusted.Response().Body, "secure hello");
}

TEST_F(HttpsTest, ACertificateForAnotherHostNameIsRefusedEvenFromATrustedCa) {
    auto tls = StartTls(otherHost);
    HttpClient trusting(queue, WithExtraCa(otherHost.CaCertificate));
    const HttpResult result = Await(trusting.Get(tls->BaseUrl() + "/hello"));
    ASSERT_FALSE(result.HasResponse());
    EXPECT_EQ(result.Error().Kind, HttpErrorKind::Certificate) << result.Error().Message;
}

TEST_F(HttpsTest, AnUnusableExtraCaFileFailsHttpsRequestsNamingTheFile) {
    auto tls = StartTls(certs);
    const std::filesystem::path notPem = scratch / "not-a-certificate.pem";
    { std::ofstream(notPem) << "hello"; }
    for (const std::filesystem::path& file : {scratch / "missing.pem", notPem}) {
        SCOPED_TRACE(file.string());
        engine::ScopedLogCapture capture;
        HttpClient misconfigured(queue, WithExtraCa(file));
        EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, file.string()));
        const HttpResult secure = Await(misconfigured.Get(tls->BaseUrl() + "/hello"));
        ASSERT_FALSE(secure.HasResponse());
        EXPECT_EQ(secure.Error().Kind, HttpErrorKind::Certificate);
        EXPECT_NE(secure.Error().Message.find(file.string()), std::string::npos);
        // Plain HTTP does not need the file.
        EXPECT_TRUE(Await(misconfigured.Get(Url("/echo/plain"))).HasResponse());
    }
}

}  // namespace
}  // namespace platform
