// The REST client against loopback servers: what goes out, what each kind of answer gives the
// caller, what is logged, and that no log line carries a token.

#include "module/networking/JsonRestClient.h"

#include "engine/async/Awaitables.h"
#include "engine/base/log.h"
#include "module/networking/RestErrors.h"
#include "module/records/BackendBodies.h"
#include "module/records/RecordError.h"
#include "module/records/TrelkData.h"
#include "module/records/WebResponse.h"
#include "platform/http/HttpClient.h"
#include "tests/module/networking/NetworkingTestSupport.h"
#include "tests/platform/http/TestCertificates.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace trelk::testing {
namespace {

using platform::testing::Gate;
using platform::testing::LoopbackServer;

// Also the exact text expected in the log, so a change to its spacing or key order affects both
// the answer and the log check.
constexpr const char* RecordBody =
    R"({"code":200,"msg":"ok","data":{"spray":{"id":"abc","title":"Hello"},)"
    R"("is_collected":true,"collection_count":3}})";
constexpr const char* EchoBody = R"({"code":200,"msg":"echo","data":{}})";

// Every call of an error callback.
struct CallbackLog {
    // Each entry is the message and the code. The code is an HTTP status when the server answered
    // outside the success range, and -1 when the operation failed with an exception.
    std::vector<std::pair<std::string, std::int32_t>> Calls;

    // The returned callback points at this object, so the log must outlive the request it is given
    // to.
    RestErrorCallback Callback() {
        return [this](const std::string& message, std::int32_t code) {
            Calls.emplace_back(message, code);
        };
    }
};

struct ParsedDetails {
    std::optional<WebResponse<TrelkDetailData>> Value;
};

// Sets up one loopback server whose routes each produce one kind of answer, and a client on the
// runtime's queue. Tests pick the behaviour they need by path and look at three results: the
// returned value, the callback's calls and the captured log.
class JsonRestClientTest : public NetworkingTest {
protected:
    JsonRestClientTest() {
        auto& http = server.Server();
        // Makes a handler that records the request and answers with a fixed body. The inner lambda
        // copies body and type, because it runs long after the outer call has ended.
        auto record = [this](const std::string& body, const char* type = "application/json") {
            return
                [this, body, type](const httplib::Request& request, httplib::Response& response) {
                    seen.Add(request);
                    response.set_content(body, type);
                };
        };
        // Answers with the status named in the path: /status/404 gives 404. The number is the
        // first group of the route's pattern.
        auto status = [this](const httplib::Request& request, httplib::Response& response) {
            seen.Add(request);
            response.status = std::stoi(request.matches[1]);
            // A 204 answer has no body by definition in HTTP, so none is set.
            if (response.status != 204) {
                response.set_content("body of " + std::string(request.matches[1]), "text/plain");
            }
        };
        http.Get("/record", record(RecordBody));
        http.Get("/not-json", record("this is not { json", "text/plain"));
        http.Post("/not-json", record("this is not { json", "text/plain"));
        http.Put("/not-json", record("this is not { json", "text/plain"));
        // This is valid JSON of the wrong type: code is a string where the record has an integer.
        // It fails in reading the record, not in parsing.
        http.Get("/wrong-shape", record(R"({"code":"two hundred"})"));
        http.Get("/empty", record(""));
        http.Delete("/html", record("<html>not json</html>", "text/html"));
        // The length 7 is given because the data holds a zero byte, at which a plain C string
        // would end.
        http.Get("/download/bytes",
                 record(std::string("\x89PNG\0\x01\x02", 7), "application/octet-stream"));
        http.Get("/download/page",
                 [this](const httplib::Request& request, httplib::Response& response) {
                     seen.Add(request);
                     response.status = 500;
                     response.set_content("<html>error page</html>", "text/html");
                 });
        // Holds the answer back until the gate opens, which keeps a request in flight for as long
        // as a test needs.
        http.Get("/slow", [this](const httplib::Request& request, httplib::Response& response) {
            seen.Add(request);
            gate->Wait();
            response.set_content(EchoBody, "application/json");
        });
        for (const char* path : {"/echo"}) {
            http.Get(path, record(EchoBody));
            http.Post(path, record(EchoBody));
            http.Put(path, record(EchoBody));
            http.Delete(path, record(EchoBody));
        }
        http.Get(R"(/status/(\d+))", status);
        http.Post(R"(/status/(\d+))", status);
        http.Put(R"(/status/(\d+))", status);
        http.Delete(R"(/status/(\d+))", status);
        server.Start();
        // Comes after the server's start; the tests rely on a client that is already initialized.
        client->Initialize();
    }

    // Lets a handler still waiting in /slow finish, so the server is not torn down with a request
    // stuck at the gate.
    void TearDown() override { gate->Open(); }

    [[nodiscard]] std::string Url(const std::string& path) const { return server.BaseUrl() + path; }
    // Gives an address on a port where nothing listens, so connecting is refused at once and no
    // timeout is needed. Each call asks for a port anew, so a test that compares texts must keep
    // the result.
    [[nodiscard]] static std::string RefusedUrl(const std::string& path = "/") {
        return "http://127.0.0.1:" + std::to_string(platform::testing::ClosedLoopbackPort()) + path;
    }

    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    // Declared before the server, whose handlers write to it, and so destroyed after it.
    RequestLog seen;
    LoopbackServer server;
    platform::HttpClientFactory http;
    // Held by pointer so that a test can destroy the client early, for example while a request is
    // still running.
    std::unique_ptr<JsonRestClient> client = std::make_unique<JsonRestClient>(runtime.Queue(), http);
    engine::ScopedLogCapture logs;
};

TEST_F(JsonRestClientTest, A2xxJsonBodyBecomesTheRecordAndIsLogged) {
    CallbackLog errors;
    const auto response =
        Await(client->GetAsync<WebResponse<TrelkDetailData>>(Url("/record"), errors.Callback()));

    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->Code, 200);
    EXPECT_EQ(response->Message, "ok");
    ASSERT_TRUE(response->Data && response->Data->TrelkData);
    EXPECT_EQ(response->Data->TrelkData->Id, "abc");
    EXPECT_EQ(response->Data->TrelkData->Title, "Hello");
    EXPECT_TRUE(response->Data->IsCollected);
    EXPECT_EQ(response->Data->CollectionCount, 3);
    EXPECT_TRUE(errors.Calls.empty());
    // Without a token or credential in it, the body is logged as it was received.
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Info, RecordBody));
}

TEST_F(JsonRestClientTest, A404OnGetCallsBackWith404AndGivesNothingWithoutFailing) {
    CallbackLog errors;
    const auto response = Await(
        client->GetAsync<WebResponse<TrelkDetailData>>(Url("/status/404"), errors.Callback()));

    EXPECT_FALSE(response.has_value());
    // The callback is called once, with the address and the standard reason phrase. The body "body
    // of 404" does not appear in the message.
    ASSERT_EQ(errors.Calls.size(), 1u);
    EXPECT_EQ(errors.Calls[0].first, Url("/status/404") + "\nreturned error: Not Found");
    EXPECT_EQ(errors.Calls[0].second, 404);
    for (const engine::LogLine& line : logs.Sink().Lines()) {
        // A status outside the success range is reported to the caller only; nothing at Warning or
        // above may be logged for it.
        EXPECT_LT(line.level, engine::LogLevel::Warning) << line.text;
    }
}

TEST_F(JsonRestClientTest, EveryOperationReportsAStatusOutsideTheSuccessRangeWithItsCode) {
    struct Case {
        std::string Operation;
        int Status;
        std::string Reason;
    };
    // The 302 row shows that a redirect counts as a status outside 2xx and is reported with its
    // own code. The reason texts are the standard HTTP phrases, not the body the server sent.
    const std::vector<Case> cases = {
        {"GET", 400, "Bad Request"},
        {"GET", 500, "Internal Server Error"},
        {"POST", 401, "Unauthorized"},
        {"POST", 302, "Found"},
        {"PUT", 409, "Conflict"},
        {"DELETE", 404, "Not Found"},
        {"DELETE", 503, "Service Unavailable"},
    };
    const SprayCollectionRequest payload{"abc"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Operation + " " + std::to_string(c.Status));
        CallbackLog errors;
        const std::string url = Url("/status/" + std::to_string(c.Status));
        bool gaveNothing = false;
        if (c.Operation == "GET") {
            gaveNothing =
                !Await(client->GetAsync<WebResponse<EmptyWebResponse>>(url, errors.Callback()));
        } else if (c.Operation == "POST") {
            gaveNothing =
                !Await(client->Post<SprayCollectionRequest, WebResponse<EmptyWebResponse>>(
                    url, payload, errors.Callback()));
        } else if (c.Operation == "PUT") {
            gaveNothing = !Await(client->Put<SprayCollectionRequest, WebResponse<EmptyWebResponse>>(
                url, payload, errors.Callback()));
        } else {
            Await(client->Delete(url, errors.Callback()));
            // Delete has no result to inspect, so the flag is set by hand once the task has
            // completed without throwing.
            gaveNothing = true;
        }
        EXPECT_TRUE(gaveNothing);
        ASSERT_EQ(errors.Calls.size(), 1u);
        EXPECT_EQ(errors.Calls[0].first, url + "\nreturned error: " + c.Reason);
        EXPECT_EQ(errors.Calls[0].second, c.Status);
    }
}

TEST_F(JsonRestClientTest, ANullErrorCallbackGivesTheSameResults) {
    // An empty callback is a valid argument: a bad status still gives no value, while a parse
    // error or a refused connection still fails the task with the same exception type.
    EXPECT_FALSE(Await(client->GetAsync<WebResponse<EmptyWebResponse>>(Url("/status/404"), {})));
    ExpectError<RecordError>(
        AwaitFailure(client->GetAsync<WebResponse<EmptyWebResponse>>(Url("/not-json"), {})),
        [](const RecordError&) {});
    ExpectError<platform::HttpTransportError>(AwaitFailure(client->Delete(RefusedUrl(), {})),
                                              [](const platform::HttpTransportError&) {});
}

TEST_F(JsonRestClientTest, ADeleteCompletesWithoutReadingTheBody) {
    // Covers an answer without a body, one that is not JSON and one that is. The outcome must not
    // depend on which it was.
    for (const std::string& path : std::vector<std::string>{"/status/204", "/html", "/echo"}) {
        SCOPED_TRACE(path);
        CallbackLog errors;
        engine::Task<void> deleting = client->Delete(Url(path), errors.Callback());
        EXPECT_EQ(ErrorText(AwaitFailure(std::move(deleting))), "");
        EXPECT_TRUE(errors.Calls.empty());
        EXPECT_EQ(seen.Last().Method, "DELETE");
    }
    // A body that would not parse was never logged nor read.
    EXPECT_FALSE(logs.Contains("not json"));
    EXPECT_FALSE(logs.Contains("Error parsing response"));
}

TEST_F(JsonRestClientTest, AnEmpty2xxBodyGivesNothingAndLogsNothing) {
    CallbackLog errors;
    // An empty success body is not treated as a parse error: there is no value, no callback and no
    // exception. A caller that needs to tell this from a bad status has to look at the callback.
    EXPECT_FALSE(
        Await(client->GetAsync<WebResponse<TrelkDetailData>>(Url("/empty"), errors.Callback())));
    EXPECT_TRUE(errors.Calls.empty());
    EXPECT_TRUE(logs.Texts().empty());
}

TEST_F(JsonRestClientTest, A2xxBodyThatDoesNotParseCallsBackWithMinusOneThenFailsTheTask) {
    struct Case {
        std::string Operation;
        std::string Path;
        std::string Text;
        std::string Error;  // as logged: the parser's quote of the input is left out
    };
    // The body begins with "this". A leading t can only start the literal true, so the parser
    // stops at the h, which is column 2.
    const std::string notJson =
        "invalid JSON: parse error at line 1, column 2: syntax error while parsing value - "
        "invalid literal";
    // Text is the word the client puts into its message: GET is called "request", while the others
    // use the method's name.
    const std::vector<Case> cases = {
        {"GET", "/not-json", "request", notJson},
        {"GET", "/wrong-shape", "request", "code: expected an integer, got a string"},
        {"POST", "/not-json", "POST", notJson},
        {"PUT", "/not-json", "PUT", notJson},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Operation + " " + c.Path);
        logs.Sink().Clear();
        CallbackLog errors;
        const std::string url = Url(c.Path);
        std::exception_ptr failure;
        if (c.Operation == "GET") {
            failure = AwaitFailure(
                client->GetAsync<WebResponse<TrelkDetailData>>(url, errors.Callback()));
        } else if (c.Operation == "POST") {
            failure =
                AwaitFailure(client->Post<SprayCollectionRequest, WebResponse<EmptyWebResponse>>(
                    url, SprayCollectionRequest{"abc"}, errors.Callback()));
        } else {
            failure =
                AwaitFailure(client->Put<SprayCollectionRequest, WebResponse<EmptyWebResponse>>(
                    url, SprayCollectionRequest{"abc"}, errors.Callback()));
        }
        ExpectError<RecordError>(failure, [&](const RecordError& error) {
            // Only the start is compared, because the exception's own text goes on with the
            // parser's quote of the input, which the logged form leaves out.
            EXPECT_EQ(std::string(error.what()).rfind(c.Error, 0), 0u) << error.what();
        });
        const std::string expected =
            "Exception occured for " + c.Text + " at uri " + url + " - " + c.Error;
        // The callback receives the same text that is logged, without the quoted input and without
        // the "[JsonRestClient] " prefix.
        ASSERT_EQ(errors.Calls.size(), 1u);
        EXPECT_EQ(errors.Calls[0].first, expected);
        EXPECT_EQ(errors.Calls[0].second, -1);
        // The parse error first, then the operation's line.
        const std::vector<engine::LogLine> lines = logs.Sink().Lines();
        // Checks the last two lines, so lines logged earlier in the same operation do not disturb
        // the test.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2].level, engine::LogLevel::Error);
        EXPECT_EQ(lines[lines.size() - 2].text,
                  "[JsonRestClient] Error parsing response\n" + c.Error);
        EXPECT_EQ(lines.back().level, engine::LogLevel::Error);
        EXPECT_EQ(lines.back().text, "[JsonRestClient] " + expected);
    }
}

TEST_F(JsonRestClientTest, NoAnswerCallsBackWithMinusOneThenFailsTheTask) {
    struct Case {
        std::string Operation;
        std::string Text;
    };
    const std::vector<Case> cases = {
        {"GET", "request"}, {"POST", "POST"}, {"PUT", "PUT"}, {"DELETE", "DELETE"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Operation);
        CallbackLog errors;
        // Kept in a variable because the expected message must name the same port that was tried.
        const std::string url = RefusedUrl("/posts/");
        std::exception_ptr failure;
        if (c.Operation == "GET") {
            failure = AwaitFailure(
                client->GetAsync<WebResponse<TrelkDetailData>>(url, errors.Callback()));
        } else if (c.Operation == "POST") {
            // With void as the response type Post gives back no record; a missing connection must
            // still fail the task.
            failure = AwaitFailure(client->Post<SprayCollectionRequest, void>(
                url, SprayCollectionRequest{"abc"}, errors.Callback()));
        } else if (c.Operation == "PUT") {
            failure = AwaitFailure(client->Put<SprayCollectionRequest, void>(
                url, SprayCollectionRequest{"abc"}, errors.Callback()));
        } else {
            failure = AwaitFailure(client->Delete(url, errors.Callback()));
        }
        // The wording of a transport error is taken from the exception itself, so the test fixes
        // how the message is put together and not the text of the platform's error.
        std::string transportError;
        ExpectError<platform::HttpTransportError>(
            failure, [&](const platform::HttpTransportError& error) {
                EXPECT_EQ(error.Kind(), platform::HttpErrorKind::ConnectionRefused);
                transportError = error.what();
            });
        const std::string expected =
            "Exception occured for " + c.Text + " at uri " + url + " - " + transportError;
        ASSERT_EQ(errors.Calls.size(), 1u);
        EXPECT_EQ(errors.Calls[0].first, expected);
        // Unlike a bad status, which ends quietly with its code, having no answer gives -1 and
        // also throws. A caller may therefore see the callback first and the exception after it.
        EXPECT_EQ(errors.Calls[0].second, -1);
        EXPECT_TRUE(logs.Contains(engine::LogLevel::Error, expected));
    }
}

// Walks one client through no token, a first, a second and an empty one. Each request must carry
// the token set last, so the header cannot be fixed when the client is made.
TEST_F(JsonRestClientTest, RequestsCarryJsonHeadersAndTheBearerTokenUntilItIsRemoved) {
    const SprayCollectionRequest payload{"abc"};
    Await(client->GetAsync<WebResponse<EmptyWebResponse>>(Url("/echo")));
    const SeenRequest before = seen.Last();
    EXPECT_EQ(before.Header("Authorization"), "<absent>");
    EXPECT_EQ(before.Header("Accept"), "application/json");

    client->SetDefaultAccessToken("first-token");
    Await(
        client->Post<SprayCollectionRequest, WebResponse<EmptyWebResponse>>(Url("/echo"), payload));
    const SeenRequest posted = seen.Last();
    EXPECT_EQ(posted.Method, "POST");
    EXPECT_EQ(posted.Header("Authorization"), "Bearer first-token");
    EXPECT_EQ(posted.Header("Accept"), "application/json");
    EXPECT_EQ(posted.Header("Content-Type"), "application/json; charset=utf-8");
    // The field is called spray_id on the wire, and the body is compact JSON without spaces.
    EXPECT_EQ(posted.Body, R"({"spray_id":"abc"})");

    client->SetDefaultAccessToken("second-token");
    // Again void as the response type: the /echo answer has a JSON body, but the caller asks for
    // nothing from it.
    Await(client->Put<SprayCollectionRequest, void>(Url("/echo"), payload));
    EXPECT_EQ(seen.Last().Method, "PUT");
    EXPECT_EQ(seen.Last().Header("Authorization"), "Bearer second-token");
    EXPECT_EQ(seen.Last().Body, R"({"spray_id":"abc"})");

    // An empty token removes the header altogether, rather than sending "Bearer " with nothing
    // after it.
    client->SetDefaultAccessToken("");
    Await(client->Delete(Url("/echo")));
    EXPECT_EQ(seen.Last().Method, "DELETE");
    EXPECT_EQ(seen.Last().Header("Authorization"), "<absent>");
    EXPECT_EQ(seen.Last().Header("Accept"), "application/json");
    EXPECT_EQ(seen.Last().Body, "");
}

TEST_F(JsonRestClientTest, ATokenAHeaderCannotCarryIsRefusedAndTheOldOneIsNotKept) {
    client->SetDefaultAccessToken("good-token");
    // A space, a line break, a tab and a non-ASCII letter. The line break matters most: sent as it
    // is, it would end the header and begin a second one. The last literal is split because the
    // hex escape would otherwise take the d as a further digit.
    for (const std::string& bad :
         std::vector<std::string>{"bad token", "bad\r\nX-Injected: 1", "bad\ttoken",
                                  "b\xC3\xA4"
                                  "d"}) {
        SCOPED_TRACE(bad);
        logs.Sink().Clear();
        client->SetDefaultAccessToken(bad);
        // The request still goes out, but without authorization. Keeping the earlier token would
        // let requests run on under a login that the caller meant to replace.
        Await(client->GetAsync<WebResponse<EmptyWebResponse>>(Url("/echo")));
        EXPECT_EQ(seen.Last().Header("Authorization"), "<absent>");
        EXPECT_EQ(seen.Last().Header("X-Injected"), "<absent>");
        EXPECT_TRUE(logs.Contains(engine::LogLevel::Error, "Refused an access token"));
        for (const std::string& line : logs.Texts()) {
            // The error line may say that a token was refused, but must not quote it.
            EXPECT_EQ(line.find("bad"), std::string::npos) << line;
        }
    }
}

TEST_F(JsonRestClientTest, NoLineLoggedCarriesATokenOrACredentialFromABody) {
    const std::string token = "tok-9f8e7d6c5b4a";
    LoopbackServer secrets;
    // Puts secrets in three places: the token inside free text, a value under access_token, and an
    // object under refreshToken. The id beside them must survive the redaction.
    const std::string body = R"({"code":200,"msg":"signed in as )" + token +
                             R"(","data":{"access_token":"other-secret-1","nested":{)"
                             R"("refreshToken":{"value":"other-secret-2"},"id":"kept"}}})";
    secrets.Server().Get("/secrets", [&body](const httplib::Request&, httplib::Response& response) {
        response.set_content(body, "application/json");
    });
    secrets.Server().Get(
        "/garbage", [&token](const httplib::Request&, httplib::Response& response) {
            response.set_content("token=" + token + " other-secret-3", "text/plain");
        });
    // A string cut by a control character: the parser quotes what it read of it.
    secrets.Server().Get("/cut", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("{\"refresh\":\"other-secret-5\x01\"}", "application/json");
    });
    secrets.Start();

    client->SetDefaultAccessToken(token);
    // This body parses, so it reaches the log as a whole and exercises the redaction of JSON. The
    // requests after it fail and exercise the error texts.
    const auto parsed =
        Await(client->GetAsync<WebResponse<EmptyWebResponse>>(secrets.BaseUrl() + "/secrets"));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->Message, "signed in as " + token);  // the record itself is untouched
    (void)AwaitFailure(
        client->GetAsync<WebResponse<EmptyWebResponse>>(secrets.BaseUrl() + "/garbage"));
    (void)AwaitFailure(client->GetAsync<WebResponse<EmptyWebResponse>>(secrets.BaseUrl() + "/cut"));
    (void)AwaitFailure(
        client->GetAsync<WebResponse<EmptyWebResponse>>(RefusedUrl("/x?token=other-secret-4")));
    client.reset();  // closes its connections, so the local server stops at once

    const std::vector<std::string> lines = logs.Texts();
    ASSERT_FALSE(lines.empty());
    // The loop below would pass on a log that never showed the body, so the flag proves that the
    // redacted line was really there.
    bool sawRedactedBody = false;
    for (const std::string& line : lines) {
        for (const std::string& secret :
             {token, std::string("other-secret-1"), std::string("other-secret-2"),
              std::string("other-secret-3"), std::string("other-secret-4"),
              std::string("other-secret-5")}) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
        if (line.find(R"("access_token":"<redacted>")") != std::string::npos) {
            sawRedactedBody = true;
            // The object under refreshToken is replaced as a whole by one string, so none of its
            // inner keys remain, and the id that follows is kept.
            EXPECT_NE(line.find(R"("refreshToken":"<redacted>","id":"kept")"), std::string::npos)
                << line;
            EXPECT_NE(line.find("signed in as <redacted>"), std::string::npos) << line;
        }
    }
    EXPECT_TRUE(sawRedactedBody);
    // A body that does not parse cannot be redacted key by key; the log describes it in place of
    // quoting it.
    EXPECT_TRUE(logs.Contains("bytes that are not JSON>"));
}

// Cutting the token must not eat the letters of the fixed texts: a one-letter token ("T") is in
// "POST" and in every ISO date. Whatever the token, the texts come out whole, and the token in no
// line.
TEST_F(JsonRestClientTest, TheTokenIsCutWithoutDamagingOtherText) {
    // Holds the letter T in the timestamp and three times in the note. With the token "T" this
    // line must come out unchanged.
    const std::string dated =
        R"({"code":200,"msg":"ok","data":{"created_at":"2024-05-01T10:00:00Z","note":"TTT"}})";
    server.Server().Get("/dated", [&dated](const httplib::Request&, httplib::Response& response) {
        response.set_content(dated, "application/json");
    });
    for (const std::string token : {"T", "tok-9f8e7d6c5b4a"}) {
        SCOPED_TRACE(token);
        logs.Sink().Clear();
        // Here the token is the entire value of msg, so it has to be cut even when it is a single
        // letter.
        const std::string echoed = R"({"code":200,"msg":")" + token + R"(","data":{}})";
        server.Server().Get("/echo-token",
                            [&echoed](const httplib::Request&, httplib::Response& response) {
                                response.set_content(echoed, "application/json");
                            });
        client->SetDefaultAccessToken(token);

        (void)Await(client->GetAsync<WebResponse<EmptyWebResponse>>(Url("/dated")));
        (void)Await(client->GetAsync<WebResponse<EmptyWebResponse>>(Url("/echo-token")));
        (void)AwaitFailure(client->GetAsync<WebResponse<EmptyWebResponse>>(Url("/not-json")));
        // Kept for the comparison below, where the address must appear whole in the message, next
        // to the word POST.
        const std::string refused = RefusedUrl("/posts/collection/create/");
        (void)AwaitFailure(
            client->Post<SprayCollectionRequest, void>(refused, SprayCollectionRequest{"abc"}, {}));

        // Compares the complete body, so a single letter cut from the date or the note would fail
        // here.
        EXPECT_TRUE(logs.Contains(engine::LogLevel::Info, "[JsonRestClient] " + dated));
        EXPECT_TRUE(logs.Contains(engine::LogLevel::Info,
                                  R"([JsonRestClient] {"code":200,"msg":"<redacted>","data":{}})"));
        EXPECT_TRUE(logs.Contains(engine::LogLevel::Error,
                                  "[JsonRestClient] Error parsing response\ninvalid JSON"));
        EXPECT_TRUE(
            logs.Contains(engine::LogLevel::Error,
                          "[JsonRestClient] Exception occured for POST at uri " + refused + " - "));
        // The one-letter token is left out of this search because T also occurs in the fixed texts
        // that have to stay whole.
        if (token.size() > 1) {
            for (const std::string& line : logs.Texts()) {
                EXPECT_EQ(line.find(token), std::string::npos) << line;
            }
        }
    }
}

TEST_F(JsonRestClientTest, APayloadThatCannotBeWrittenFailsBeforeSending) {
    TrelkData record;
    // JSON has no way to write infinity, so turning the record into text fails with a RecordError.
    record.Height = std::numeric_limits<float>::infinity();
    CallbackLog errors;
    const std::exception_ptr failure =
        AwaitFailure(client->Post<TrelkData, void>(Url("/echo"), record, errors.Callback()));
    ExpectError<RecordError>(failure, [](const RecordError&) {});
    ASSERT_EQ(errors.Calls.size(), 1u);
    // The failure is reported like any other that throws: one callback with -1, then the
    // exception. Nothing has reached the server, as the request count at the end shows.
    EXPECT_EQ(errors.Calls[0].second, -1);
    EXPECT_EQ(errors.Calls[0].first.rfind("Exception occured for POST at uri " + Url("/echo"), 0),
              0u);
    EXPECT_EQ(seen.Count(), 0u);
}

TEST_F(JsonRestClientTest, ARequestInFlightWhenTheClientGoesAwayFailsWithoutTouchingIt) {
    CallbackLog errors;
    // The task is kept and not awaited yet. The request must already be running at this point,
    // since the next step waits for the server to receive it.
    engine::Task<std::optional<WebResponse<EmptyWebResponse>>> pending =
        client->GetAsync<WebResponse<EmptyWebResponse>>(Url("/slow"), errors.Callback());
    // Makes sure the handler has been entered before the client is destroyed; otherwise the test
    // could end up cancelling a request that was never sent.
    gate->WaitUntilEntered();
    client.reset();
    // Destroying the client does not leave the task hanging: it ends with Cancelled. The callback
    // still runs, so whatever it points at must live until the task is done, not only until the
    // client is gone.
    ExpectError<platform::HttpTransportError>(
        AwaitFailure(std::move(pending)), [](const platform::HttpTransportError& error) {
            EXPECT_EQ(error.Kind(), platform::HttpErrorKind::Cancelled);
        });
    ASSERT_EQ(errors.Calls.size(), 1u);
    EXPECT_EQ(errors.Calls[0].second, -1);
}

TEST_F(JsonRestClientTest, DownloadOfAMalformedAddressGivesZeroBytesWithoutARequest) {
    // Covers a missing value, an empty one, paths without scheme or host, a scheme other than
    // HTTP, a raw space, an escape whose digits are not hexadecimal, a port above 65535 and an
    // empty host.
    const std::vector<std::optional<std::string>> addresses = {
        std::nullopt,
        "",
        "posts/spray/1/",
        "/download/bytes",
        "http://",
        "not a url",
        "ftp://127.0.0.1/file",
        Url("/download/has space"),
        Url("/download/bad%zzescape"),
        "http://127.0.0.1:99999/download/bytes",
        "http://:80/download/bytes",
    };
    for (const auto& address : addresses) {
        SCOPED_TRACE(address.value_or("<null>"));
        logs.Sink().Clear();
        const std::vector<std::uint8_t> bytes = Await(client->DownloadDataAsync(address));
        EXPECT_TRUE(bytes.empty());
        // A missing address is logged like an empty one, leaving two spaces between "uri" and
        // "was".
        EXPECT_TRUE(logs.Contains("The uri " + address.value_or("") +
                                  " was not well formed, return 0 bytes"));
    }
    // Some of these addresses point at the running server, so the zero count shows that they were
    // turned down before connecting.
    EXPECT_EQ(seen.Count(), 0u);
}

TEST_F(JsonRestClientTest, DownloadGivesTheBodyWhateverTheStatusAndSendsNoToken) {
    client->SetDefaultAccessToken("api-only-token");
    const std::vector<std::uint8_t> bytes =
        Await(client->DownloadDataAsync(Url("/download/bytes")));
    // The zero byte in the middle must survive, so the comparison again uses an explicit length of
    // 7.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("\x89PNG\0\x01\x02", 7));
    EXPECT_EQ(seen.Last().Header("Authorization"), "<absent>");
    EXPECT_NE(seen.Last().Header("Accept"), "application/json");

    const std::vector<std::uint8_t> page = Await(client->DownloadDataAsync(Url("/download/page")));
    // The bytes of an error page are returned like any others, with only a warning in the log. A
    // caller cannot tell from the result alone that the status was 500.
    EXPECT_EQ(std::string(page.begin(), page.end()), "<html>error page</html>");
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Warning, "answered 500"));

    // With no answer there are no bytes to give, so this case throws, while a malformed address
    // gives an empty result.
    ExpectError<platform::HttpTransportError>(
        AwaitFailure(client->DownloadDataAsync(RefusedUrl())),
        [](const platform::HttpTransportError& error) {
            EXPECT_EQ(error.Kind(), platform::HttpErrorKind::ConnectionRefused);
        });
}

TEST_F(JsonRestClientTest, BlockingDownloadWorksFromAWorkerAndRefusesTheMainThread) {
    // The blocking form throws std::logic_error on the main thread, here before anything is
    // downloaded.
    EXPECT_THROW((void)client->DownloadData(Url("/download/bytes")), std::logic_error);

    // The lambdas run on a worker, so they hold a plain pointer and their own copy of the address.
    // The pointer stays good because the test awaits each one before the client is destroyed.
    JsonRestClient* rest = client.get();
    const std::string okUrl = Url("/download/bytes");
    const std::string errorUrl = Url("/download/page");
    auto fetch = [rest, okUrl] { return rest->DownloadData(okUrl); };
    const std::vector<std::uint8_t> bytes = Await(engine::RunOnWorker(fetch));
    EXPECT_EQ(bytes.size(), 7u);

    auto fetchError = [rest, errorUrl] { return rest->DownloadData(errorUrl); };
    // Here the blocking form differs from DownloadDataAsync: for the same page and status 500 it
    // throws an HttpStatusError and does not return the body.
    ExpectError<HttpStatusError>(
        AwaitFailure(engine::RunOnWorker(fetchError)),
        [](const HttpStatusError& error) { EXPECT_EQ(error.StatusCode(), 500); });
}

class JsonRestClientHttpsTest : public NetworkingTest {
protected:
    // Members are initialized before this body runs, so the server already has its certificate
    // when the route is added and it starts.
    JsonRestClientHttpsTest() {
        tls.Server().Get("/record", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(RecordBody, "application/json");
        });
        tls.Start();
    }
    engine::testing::ScratchFolder scratch;
    // The order of these members matters: the folder must exist before the certificates are
    // written into it, and the certificates before the server loads them.
    platform::testing::TestCertificateFiles certs =
        platform::testing::WriteTestCertificates(scratch.Path(), {"IP:127.0.0.1"});
    LoopbackServer tls{certs.ServerCertificate, certs.ServerKey};
};

TEST_F(JsonRestClientHttpsTest, ASelfSignedServerIsRefusedUntilItsCaIsConfigured) {
    // Default settings name no extra CA, so the test's certificate does not lead to a root this
    // client trusts.
    platform::HttpClientFactory systemTrust;
    JsonRestClient untrusting(runtime.Queue(), systemTrust);
    untrusting.Initialize();
    CallbackLog errors;
    ExpectError<platform::HttpTransportError>(
        AwaitFailure(untrusting.GetAsync<WebResponse<TrelkDetailData>>(tls.BaseUrl() + "/record",
                                                                       errors.Callback())),
        [](const platform::HttpTransportError& error) {
            // The error has its own kind, which lets a caller tell a rejected certificate from a
            // refused connection. The callback still gets the usual -1.
            EXPECT_EQ(error.Kind(), platform::HttpErrorKind::Certificate);
        });
    ASSERT_EQ(errors.Calls.size(), 1u);
    EXPECT_EQ(errors.Calls[0].second, -1);

    platform::HttpClientSettings settings;
    // Set before the factory is made from the settings. The same server and address then answer,
    // so the CA file is the only thing that differs between the two clients.
    settings.ExtraCaFile = certs.CaCertificate.string();
    platform::HttpClientFactory extraTrust(settings);
    JsonRestClient trusting(runtime.Queue(), extraTrust);
    trusting.Initialize();
    const auto response =
        Await(trusting.GetAsync<WebResponse<TrelkDetailData>>(tls.BaseUrl() + "/record"));
    ASSERT_TRUE(response && response->Data && response->Data->TrelkData);
    EXPECT_EQ(response->Data->TrelkData->Id, "abc");
}

}  // namespace
}  // namespace trelk::testing
