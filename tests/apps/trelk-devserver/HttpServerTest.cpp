// The devserver's HTTP layer against careless and hostile clients, over real loopback sockets:
// byte ranges, bodies refused before they are read, slow and idle clients, keep-alive and
// pipelining. Raw sockets where the test needs to control every byte on the wire.
#include "module/records/BackendBodies.h"
#include "module/records/RecordJson.h"
#include "module/records/WebResponse.h"
#include "tests/apps/trelk-devserver/DevServerFixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace trelk::devserver::testing {
namespace {

// Nothing in these tests waits for time to pass: this only keeps a broken server from hanging
// the test, which then fails.
constexpr int GuardMilliseconds = 10'000;

// A header that occurs more than once keeps only its last value.
struct RawResponse {
    int Status = 0;
    std::map<std::string, std::string> Headers;  // names in lower case
    std::string Body;
};

// One client connection whose bytes the test writes itself.
class RawConnection {
public:
    // A failed connect is only recorded, so a test can assert Connected() before it sends. Port
    // and address go into the structure in network byte order.
    explicit RawConnection(int port) {
        _socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        _connected =
            ::connect(_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() { ::close(_socket); }
    // The object owns its descriptor; a copy would close the same number a second time, possibly
    // after it was given to another socket.
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    [[nodiscard]] bool Connected() const { return _connected; }

    // False when the server stopped taking bytes (it closed the connection).
    bool Send(std::string_view bytes) {
        // One call may take only part of the bytes, so the view shrinks by what was taken until it
        // is empty. True means that the system accepted the bytes, not that the server has read
        // them.
        while (!bytes.empty()) {
            // Without MSG_NOSIGNAL, writing to a connection the server has closed could raise
            // SIGPIPE and end the whole test program.
            const ssize_t sent = ::send(_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) {
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    // The next complete response, or nothing when the connection closed (or the guard passed)
    // before one arrived.
    std::optional<RawResponse> Read() {
        // The buffer is searched before the socket is read, since an earlier read may already have
        // brought in the next answer. The search starts again from the front after each Fill()
        // because the blank line can be split between two reads.
        std::size_t headEnd;
        while ((headEnd = _buffer.find("\r\n\r\n")) == std::string::npos) {
            if (!Fill()) {
                return std::nullopt;
            }
        }
        RawResponse response;
        const std::string head = _buffer.substr(0, headEnd);
        // In "HTTP/1.1 404 Not Found" the first space is at 8, so the three digits are taken from
        // 9.
        response.Status = std::stoi(head.substr(head.find(' ') + 1, 3));
        std::size_t line = head.find("\r\n");
        // Here line is the position of the line break before a header and next that of the one
        // after it. The head was cut before its blank line, so the last header has no break after
        // it and runs to the end of the string.
        while (line != std::string::npos) {
            const std::size_t next = head.find("\r\n", line + 2);
            const std::string header = head.substr(
                line + 2, next == std::string::npos ? std::string::npos : next - line - 2);
            const std::size_t colon = header.find(':');
            std::string name = header.substr(0, colon);
            for (char& c : name) {
                // The lookup of content-length below relies on lower case. The inner cast is
                // needed because tolower is undefined for negative char values.
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            std::string value = header.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            response.Headers[name] = value;
            line = next;
        }
        // An answer without Content-Length counts as having no body. This reader therefore fits
        // only answers that state their length or have none.
        const std::size_t length = response.Headers.contains("content-length")
                                       ? std::stoul(response.Headers["content-length"])
                                       : 0;
        // The 4 is the blank line "\r\n\r\n" between head and body.
        while (_buffer.size() < headEnd + 4 + length) {
            if (!Fill()) {
                return std::nullopt;
            }
        }
        response.Body = _buffer.substr(headEnd + 4, length);
        // Removes just this answer; bytes of a following one stay for the next call.
        _buffer.erase(0, headEnd + 4 + length);
        return response;
    }

    // Waits until the server closes the connection (true), or the guard passes (false).
    bool WaitUntilClosed() {
        // Whatever still arrives is read into the buffer and otherwise ignored. Fill() also
        // returns false when the guard passes, and _closed tells the two endings apart.
        while (Fill()) {
        }
        return _closed;
    }

    // Without waiting: true while the server keeps the connection open and has sent nothing.
    [[nodiscard]] bool OpenAndQuiet() const {
        // Peeking leaves the byte in place for a later Read(). A result of 0 means closed and 1
        // means that data came, and both give false. Bytes already in _buffer are not considered.
        char byte;
        const ssize_t got = ::recv(_socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }

private:
    // Waits for and reads one piece of input. The guard applies to each wait, not to a whole
    // answer.
    bool Fill() {
        pollfd ready{_socket, POLLIN, 0};
        if (::poll(&ready, 1, GuardMilliseconds) <= 0) {
            return false;
        }
        char chunk[65536];
        const ssize_t got = ::recv(_socket, chunk, sizeof chunk, 0);
        // Zero is an orderly close and a negative result an error such as a reset; both count as
        // closed.
        if (got <= 0) {
            _closed = true;
            return false;
        }
        _buffer.append(chunk, static_cast<std::size_t>(got));
        return true;
    }

    int _socket = -1;
    bool _connected = false;
    bool _closed = false;
    // Bytes received but not yet returned by Read().
    std::string _buffer;
};

// Text in extra must consist of whole header lines, each with its own "\r\n", because the final
// "\r\n" added here is the blank line that ends the head. A body is appended by the caller, who
// also supplies its Content-Length. An empty token leaves out the Authorization header.
std::string Request(const std::string& method, const std::string& path,
                    const std::string& token = AliceToken, const std::string& extra = "") {
    std::string text = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!token.empty()) {
        text += "Authorization: Bearer " + token + "\r\n";
    }
    return text + extra + "\r\n";
}

using DevServerHttpTest = DevServerTest;

TEST_F(DevServerHttpTest, ByteRangesAreMergedAndNeverMultiplyTheFile) {
    const std::string id = PublishSample();
    auto detail = Get("/v1/posts/spray/" + id + "/");
    ASSERT_TRUE(detail && detail->status == 200);
    const std::string url =
        *trelk::FromJson<trelk::WebResponse<trelk::TrelkDetailData>>(detail->body)
             .Data->TrelkData->SprayThumbnail->Url;
    // The record holds an absolute URL, while the client takes a path.
    const std::string path = url.substr(server->Origin().size());
    const std::string file = PhotoJpeg;
    const std::string size = std::to_string(file.size());

    // Becomes "bytes=0-,0-,0-" and so on, a thousand times the whole file. Merged, that is a
    // single full range, answered with one plain copy.
    std::string thousand = "bytes=";
    for (int i = 0; i < 1000; ++i) {
        thousand += i == 0 ? "0-" : ",0-";
    }
    struct Case {
        std::string Range;
        int Status;
        std::string ContentRange;  // "" for none
        std::string Body;
    };
    // Both ends of a range are inclusive, so 2-5 is four bytes. The file has 21 bytes: the last
    // three are 18-20, and an end of 999999 is cut to 20. A range that begins at 21 contains no
    // byte and gets 416 with the size alone. Overlapping ranges such as 0-1, 1-3 and 2-2 join into
    // 0-3.
    const std::vector<Case> cases = {
        {thousand, 200, "", file},
        {"bytes=2-5", 206, "bytes 2-5/" + size, file.substr(2, 4)},
        {"bytes=-3", 206,
         "bytes " + std::to_string(file.size() - 3) + "-" + std::to_string(file.size() - 1) + "/" +
             size,
         file.substr(file.size() - 3)},
        {"bytes=4-", 206, "bytes 4-" + std::to_string(file.size() - 1) + "/" + size,
         file.substr(4)},
        {"bytes=0-1, 1-3,2-2", 206, "bytes 0-3/" + size, file.substr(0, 4)},
        {"bytes=0-0,5-6", 200, "", file},  // distinct ranges: the whole file
        {"bytes=3-999999", 206, "bytes 3-" + std::to_string(file.size() - 1) + "/" + size,
         file.substr(3)},
        {"bytes=" + size + "-", 416, "bytes */" + size, ""},
        {"bytes=5-2", 200, "", file},  // malformed: ignored
        {"items=0-1", 200, "", file},
    };
    for (const Case& c : cases) {
        // The first range header is about 3000 characters long, so the trace shows only its
        // beginning.
        SCOPED_TRACE(c.Range.substr(0, 40));
        auto result = client->Get(path, {{"Range", c.Range}});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.Status);
        // A header that is absent reads as an empty string, which is what the cases with status
        // 200 expect.
        EXPECT_EQ(result->get_header_value("Content-Range"), c.ContentRange);
        if (c.Status != 416) {
            EXPECT_EQ(result->body, c.Body);
        }
    }
}

TEST_F(DevServerHttpTest, AnUnwantedBodyIsRefusedFromTheHeadBeforeAnyByteOfItIsRead) {
    options.Limits.MaxUploadBytes = 1024 * 1024;
    Restart();
    // This is far above the limit of 1048576 bytes, yet the cases that use it expect 401 or 404:
    // token and route are decided before size.
    const std::string hundredMegabytes = "Content-Length: 100000000\r\n";
    struct Case {
        std::string Name;
        std::string Head;
        int Status;
    };
    // The upload over the limit announces 1048577 bytes, one too many. The one that is not
    // multipart announces 500000, which is within the limit, so its 400 comes from the content
    // type.
    const std::vector<Case> cases = {
        {"upload without a token",
         Request("POST", "/v1/posts/spray/", "",
                 hundredMegabytes + "Content-Type: multipart/form-data; boundary=x\r\n"),
         401},
        {"upload with an unknown token",
         Request("POST", "/v1/posts/spray/", "not-a-token",
                 hundredMegabytes + "Content-Type: multipart/form-data; boundary=x\r\n"),
         401},
        {"unknown route", Request("POST", "/v1/nothing/here/", AliceToken, hundredMegabytes), 404},
        {"upload over the limit",
         Request("POST", "/v1/posts/spray/", AliceToken,
                 "Content-Length: 1048577\r\nContent-Type: multipart/form-data; boundary=x\r\n"),
         413},
        {"JSON body over its limit",
         Request("POST", "/v1/posts/collection/create/", AliceToken,
                 "Content-Length: 2000000\r\nContent-Type: application/json\r\n"),
         413},
        {"upload that is not multipart",
         Request("POST", "/v1/posts/spray/", AliceToken,
                 "Content-Length: 500000\r\nContent-Type: application/json\r\n"),
         400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        RawConnection connection(server->Port());
        ASSERT_TRUE(connection.Connected());
        // If the server waited for the body, Read() would give nothing until the guard passed.
        ASSERT_TRUE(connection.Send(c.Head));  // and not one byte of the body
        const auto response = connection.Read();
        ASSERT_TRUE(response) << "no answer before the body";
        EXPECT_EQ(response->Status, c.Status) << response->Body;
        // Even an early refusal carries the usual JSON answer, with the status repeated as its
        // code.
        EXPECT_NE(response->Body.find("\"code\":" + std::to_string(c.Status)), std::string::npos);
        // The body was never read, so the connection cannot carry another request.
        EXPECT_TRUE(connection.WaitUntilClosed());
    }
    EXPECT_EQ(server->Database().SprayCount(), 0);
}

TEST_F(DevServerHttpTest, AChunkedBodyPassingTheLimitClosesTheConnectionAndStoresNothing) {
    // With no Content-Length the head gives no size to refuse, so the server has to count while
    // the body arrives.
    options.Limits.MaxUploadBytes = 256 * 1024;
    Restart();
    RawConnection connection(server->Port());
    ASSERT_TRUE(connection.Send(Request(
        "POST", "/v1/posts/spray/", AliceToken,
        "Transfer-Encoding: chunked\r\nContent-Type: multipart/form-data; boundary=x\r\n")));
    // The size line is hexadecimal: 4000 is 16384 bytes.
    const std::string chunk = "4000\r\n" + std::string(0x4000, 'a') + "\r\n";
    bool accepted = true;
    // Sixteen chunks make exactly 262144 bytes, the limit, and the seventeenth passes it. A failed
    // send just ends the loop, because the server may close while the test is still writing; how
    // many chunks were taken is not checked.
    for (int i = 0; i < 64 && accepted; ++i) {  // 1 MiB, four times the limit
        accepted = connection.Send(chunk);
    }
    EXPECT_TRUE(connection.WaitUntilClosed());
    EXPECT_EQ(server->Database().SprayCount(), 0);
    // Covers unfinished files as well as stored ones.
    EXPECT_TRUE(std::filesystem::is_empty(dataDir / "files"));
}

// Parts larger than what the server keeps in memory go to a file as they arrive, and that file
// becomes the stored one.
TEST_F(DevServerHttpTest, ALargeFileIsStreamedToDiskAndServedBackWhole) {
    // The content keeps its MP4 beginning, since the server judges a file by its first bytes. The
    // filler runs through all 256 byte values before repeating, because 7 and 256 share no factor,
    // so zero bytes and line breaks occur in it too.
    std::string video = VideoMp4;
    for (int i = 0; video.size() < 3 * 1024 * 1024; ++i) {
        video += static_cast<char>(i * 7 + 3);
    }
    auto items = PublishUpload();
    for (auto& part : items) {
        if (part.name == "previewVideo") {
            part.content = video;
        }
    }
    auto result = Upload(items);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
    const std::string id =
        *trelk::FromJson<trelk::WebResponse<trelk::CreateTrelkResponse>>(result->body)
             .Data->TrelkId;
    auto detail = Get("/v1/posts/spray/" + id + "/");
    ASSERT_TRUE(detail && detail->status == 200);
    const std::string url =
        *trelk::FromJson<trelk::WebResponse<trelk::TrelkDetailData>>(detail->body)
             .Data->TrelkData->Video->VideoUrl;
    auto served = client->Get(url.substr(server->Origin().size()));
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
    // Compared as a bool so that a failure prints the size and not three megabytes of bytes.
    EXPECT_TRUE(served->body == video) << served->body.size() << " bytes served";
    // A name ending in .partial would be a file left behind by the upload.
    for (const auto& entry : std::filesystem::directory_iterator(dataDir / "files")) {
        EXPECT_FALSE(entry.path().string().ends_with(".partial")) << entry.path();
    }
}

// 80 clients each stuck in the middle of their request head (more than any thread pool would
// have threads) do not keep a normal request from its answer, and are not thrown out for it.
TEST_F(DevServerHttpTest, SlowClientsHoldNoWorkerAndOthersAreAnsweredMeanwhile) {
    // Held by pointer because a RawConnection can be neither copied nor moved, which a growing
    // vector would need.
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 80; ++i) {
        slow.push_back(std::make_unique<RawConnection>(server->Port()));
        ASSERT_TRUE(slow.back()->Connected());
        // Stops inside the name of the Host header, so the server cannot yet have a complete
        // request.
        ASSERT_TRUE(slow.back()->Send("GET /v1/posts/spray/x/ HTTP/1.1\r\nHo"));
    }
    auto result = Get("/v1/posts/spray/unknown/");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 404);
    // Checked after the normal answer: each slow connection must still be open and must not have
    // been sent an error.
    for (const auto& connection : slow) {
        EXPECT_TRUE(connection->OpenAndQuiet());
    }
}

TEST_F(DevServerHttpTest, AClientSilentInTheMiddleOfItsRequestIsClosedAfterTheReadTimeout) {
    options.Limits.ReadTimeoutSeconds = 1;
    Restart();
    RawConnection head(server->Port());
    // Lacks the blank line, so the head never ends.
    ASSERT_TRUE(head.Send("GET /v1/posts/spray/x/ HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    RawConnection body(server->Port());
    // Announces 100 bytes and sends 12, so this client falls silent in the body instead. Both
    // connections are opened before either is waited for, which lets their timeouts run side by
    // side.
    ASSERT_TRUE(body.Send(Request("POST", "/v1/posts/collection/create/", AliceToken,
                                  "Content-Length: 100\r\nContent-Type: application/json\r\n") +
                          "{\"spray_id\":"));
    // The guard of ten seconds is well above the timeout of one, so true means the server closed
    // the connection. An answer sent before closing would be accepted too.
    EXPECT_TRUE(head.WaitUntilClosed());
    EXPECT_TRUE(body.WaitUntilClosed());
}

// Nagle's algorithm with delayed ACKs holds back an answer written in two pieces for about
// 40 ms on every request after the first of a connection.
TEST_F(DevServerHttpTest, RequestsOnAKeptAliveConnectionAreAnsweredWithoutDelay) {
    const std::string id = PublishSample();
    RawConnection connection(server->Port());
    // The first request stays outside the measurement, as the delay shows only from the second one
    // on.
    ASSERT_TRUE(connection.Send(Request("GET", "/v1/posts/spray/" + id + "/")));
    ASSERT_TRUE(connection.Read());
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(connection.Send(Request("GET", "/v1/posts/spray/" + id + "/")));
        const auto response = connection.Read();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->Status, 200);
    }
    const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start;
    // The bound is 200 ms in total. With about 40 ms of delay on each, ten requests would take
    // some 400 ms.
    EXPECT_LT(elapsed.count(), 10 * 20.0) << "ten requests took " << elapsed.count() << " ms";
}

TEST_F(DevServerHttpTest, PipelinedRequestsAreAnsweredInOrderOnTheSameConnection) {
    const std::string id = PublishSample();
    const std::string collect = trelk::ToJson(trelk::SprayCollectionRequest{id});
    RawConnection connection(server->Port());
    // All four requests leave in one send, so the server may receive them together. The
    // Content-Length of the POST is what tells it where that body ends and the last GET begins.
    ASSERT_TRUE(connection.Send(Request("GET", "/v1/posts/spray/" + id + "/") +
                                Request("GET", "/v1/posts/spray/nope/") +
                                Request("POST", "/v1/posts/collection/create/", AliceToken,
                                        "Content-Type: application/json\r\nContent-Length: " +
                                            std::to_string(collect.size()) + "\r\n") +
                                collect + Request("GET", "/v1/posts/spray/" + id + "/")));
    std::vector<int> statuses;
    std::vector<std::string> bodies;
    for (int i = 0; i < 4; ++i) {
        const auto response = connection.Read();
        // Each call takes one answer from the front of the buffer, so the order of the lists is
        // the order on the wire.
        ASSERT_TRUE(response) << "answer " << i;
        statuses.push_back(response->Status);
        bodies.push_back(response->Body);
    }
    EXPECT_EQ(statuses, (std::vector<int>{200, 404, 200, 200}));
    // The same record is read before and after the collect request. False and then true shows that
    // the requests took effect in the order sent, not only that their answers were sorted.
    EXPECT_NE(bodies[0].find("\"is_collected\":false"), std::string::npos);
    EXPECT_NE(bodies[3].find("\"is_collected\":true"), std::string::npos);
    // The 404 in the middle must not have ended the connection, and no more bytes may be waiting
    // after the fourth answer.
    EXPECT_TRUE(connection.OpenAndQuiet());
}

}  // namespace
}  // namespace trelk::devserver::testing
