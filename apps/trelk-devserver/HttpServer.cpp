/*
 * Turns libmicrohttpd's callbacks into calls of the route handlers and their results back into
 * queued answers. The library calls Access several times per request: first with the head (Begin),
 * then with pieces of the body (Receive), and last with no data (Finish), and the Exchange kept in
 * the library's state pointer carries everything between those calls until Completed deletes it.
 * Begin, Receive and Finish can each settle on an answer before a handler runs; it then waits in
 * Early or goes straight to Send, where both buffer and file answers are queued. Bind must come
 * before Serve, and the routes are not changed after construction, so the polling threads read
 * them without a lock.
 */
#include "apps/trelk-devserver/HttpServer.h"

#include "apps/trelk-devserver/FileStore.h"
#include "apps/trelk-devserver/LogText.h"
#include "apps/trelk-devserver/WebEnvelope.h"
#include "engine/base/log.h"

#include <microhttpd.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>

namespace trelk::devserver {

namespace {

const engine::Logger HttpServerLog("DevServer");

// A refused request whose declared body is at most this is read (and dropped) before the answer,
// so that the connection stays usable; a larger one is answered at once and the connection
// closed, without reading the body.
constexpr std::uint64_t DrainLimit = 64 * 1024;
// Parts up to this stay in memory; larger ones are written to a spool file as they arrive.
constexpr std::uint64_t InMemoryPartBytes = 256 * 1024;
// Room for one part's headers in the multipart reader.
constexpr std::size_t MultipartBufferBytes = 16 * 1024;

// The size test must come first, because std::equal reads as many characters of b as a has. The
// casts keep bytes above 127 from reaching tolower as negative values, which is undefined.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Accepts only digits from the first character to the last: "12a" stops before the end and "-1" or
// "+1" does not start, so each gives nothing, as does empty text or a value too large for 64 bits.
// Callers trim spaces themselves.
std::optional<std::uint64_t> ParseNumber(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

HttpResponse Envelope(int status, std::string_view message) {
    HttpResponse response;
    SendEnvelope(response, status, message);
    return response;
}

// A message longer than 511 characters is cut by vsnprintf, which still ends it with a null.
// Trailing line ends are dropped so that they do not show up in the log entry.
void LogFromLibrary(void*, const char* format, va_list arguments) {
    char line[512];
    std::vsnprintf(line, sizeof line, format, arguments);
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    engine::Log::Debug("[DevServer] libmicrohttpd: " + LogText(text));
}

}  // namespace

struct HttpServer::CompiledRoute {
    Route Definition;
    std::regex Pattern;
};

// One request from its head to its answer, kept by libmicrohttpd between the calls for it.
struct HttpServer::Exchange {
    HttpServer* Server = nullptr;
    MHD_Connection* Connection = nullptr;
    // Points into the server's _routes, which keeps its elements in place once constructed. Null
    // until a route matches, and then Early or Send must settle the request, since Receive and
    // Finish otherwise dereference it.
    const CompiledRoute* Matched = nullptr;
    HttpRequest Request;
    std::string UserId;
    bool Head = false;
    // The most body bytes Receive accepts. It stays 0 until Begin knows the route, so a refusal
    // before that point has to set it if a body is still to be read.
    std::uint64_t Limit = 0;
    std::uint64_t Received = 0;
    // Decided before the whole body arrived; sent once it has been read and dropped.
    std::optional<HttpResponse> Early;
    MHD_PostProcessor* Multipart = nullptr;
    std::FILE* Spool = nullptr;  // the spilled part being written, if any
    std::string PartError;

    // Runs however the request ended, also when the client vanished halfway. The post processor
    // goes first because it holds a pointer to this exchange, and the spool is closed before its
    // file is removed.
    ~Exchange() {
        if (Multipart != nullptr) {
            MHD_destroy_post_processor(Multipart);
        }
        CloseSpool();
        std::error_code ignored;
        for (const UploadPart& part : Request.Parts) {
            if (part.Spilled()) {
                std::filesystem::remove(part.SpoolFile, ignored);  // gone if a handler stored it
            }
        }
    }

    void CloseSpool() {
        if (Spool != nullptr) {
            std::fclose(Spool);
            Spool = nullptr;
        }
    }

    // Appends bytes to the current part, spilling it to a file once it is large.
    bool AppendToPart(const char* data, std::size_t size) {
        // Needs at least one part in the list; MultipartData adds it before calling here.
        UploadPart& part = Request.Parts.back();
        // Tests the size the part would reach, so memory never holds more than the limit: with
        // 200000 bytes kept, a piece of 65536 would make 265536, above 262144, and the part moves
        // to a file. Once spilled, a part never takes this branch again.
        if (!part.Spilled() && part.Content.size() + size > InMemoryPartBytes) {
            CloseSpool();
            part.SpoolFile =
                Server->_settings.SpoolFolder / ("upload-" + RandomHex(8) + ".partial");
            // The "x" mode makes fopen fail if the name already exists, so one upload can never
            // write into another's file.
            Spool = std::fopen(part.SpoolFile.c_str(), "wbx");
            if (Spool == nullptr || std::fwrite(part.Content.data(), 1, part.Content.size(),
                                                Spool) != part.Content.size()) {
                PartError = "the upload cannot be stored: " + std::string(std::strerror(errno));
                return false;
            }
            // clear alone would keep the allocation, so shrink_to_fit asks for the memory back now
            // that the bytes are in the file.
            part.Content.clear();
            part.Content.shrink_to_fit();
        }
        if (part.Spilled()) {
            if (std::fwrite(data, 1, size, Spool) != size) {
                PartError = "the upload cannot be stored: " + std::string(std::strerror(errno));
                return false;
            }
        } else {
            part.Content.append(data, size);
        }
        // Counted only after the bytes are stored, whichever place they went to. ReadAll later
        // compares the spool file with this number.
        part.Size += size;
        return true;
    }
};

struct Callbacks {
    static MHD_Result Access(void* cls, MHD_Connection* connection, const char* url,
                             const char* method, const char*, const char* uploadData,
                             std::size_t* uploadDataSize, void** state) {
        auto* server = static_cast<HttpServer*>(cls);
        // A null state marks the first call for a request, when only the head has arrived. The
        // exchange is stored before Begin runs, so Completed frees it even when Begin refuses the
        // request.
        if (*state == nullptr) {
            auto* exchange = new HttpServer::Exchange();
            exchange->Server = server;
            exchange->Connection = connection;
            *state = exchange;
            return Begin(*exchange, url, method);
        }
        auto& exchange = *static_cast<HttpServer::Exchange*>(*state);
        // Setting the size to 0 tells libmicrohttpd that the whole piece was consumed; whatever
        // was left in it would be offered again. A call that arrives with size 0 means the body
        // has ended.
        if (*uploadDataSize > 0) {
            const std::size_t size = *uploadDataSize;
            *uploadDataSize = 0;
            return Receive(exchange, uploadData, size);
        }
        return Finish(exchange);
    }

    static void Completed(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode) {
        delete static_cast<HttpServer::Exchange*>(*state);
        *state = nullptr;
    }

    static MHD_Result CollectHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
        // A header can come without a value, and building a std::string from a null pointer is
        // undefined, so it is kept as an empty one. MHD_YES asks for the next header.
        static_cast<HttpRequest*>(cls)->Headers.emplace_back(key, value != nullptr ? value : "");
        return MHD_YES;
    }

    static MHD_Result CollectArgument(void* cls, MHD_ValueKind, const char* key,
                                      const char* value) {
        static_cast<HttpRequest*>(cls)->Query.emplace_back(key, value != nullptr ? value : "");
        return MHD_YES;
    }

    // The checks run in a fixed order: route (404), token (401), declared size (413), multipart
    // form (400). A client without a valid token therefore learns nothing about a route's limits,
    // and no post processor is created for a request that is refused earlier.
    static MHD_Result Begin(HttpServer::Exchange& exchange, const char* url, const char* method) {
        HttpRequest& request = exchange.Request;
        request.Path = url;
        request.Method = method;
        // HEAD is matched and handled as GET, and libmicrohttpd leaves the body out when it sends
        // the answer. The flag remains so that the log can name the real method.
        exchange.Head = request.Method == "HEAD";
        if (exchange.Head) {
            request.Method = "GET";
        }
        MHD_get_connection_values(exchange.Connection, MHD_HEADER_KIND, &CollectHeader, &request);
        MHD_get_connection_values(exchange.Connection, MHD_GET_ARGUMENT_KIND, &CollectArgument,
                                  &request);

        const HttpServer& server = *exchange.Server;
        exchange.Matched = server.FindRoute(request.Method, request.Path, request.Matches);
        if (exchange.Matched == nullptr) {
            return Refuse(exchange, Envelope(404, "Not found"));
        }
        const Route& route = exchange.Matched->Definition;
        if (route.Access == RouteAccess::Token) {
            auto user = server._authenticate(request.Header("Authorization"));
            if (!user) {
                HttpResponse response =
                    Envelope(401, "Unauthorized: a valid bearer token is required");
                response.SetHeader("WWW-Authenticate", "Bearer");
                return Refuse(exchange, std::move(response));
            }
            exchange.UserId = std::move(*user);
        }
        const ServerLimits& limits = server._settings.Limits;
        // A route that takes neither JSON nor multipart still gets a limit, because a client may
        // send a body anyway; Receive counts such a body and drops it.
        exchange.Limit = route.Body == RouteBody::Multipart ? limits.MaxUploadBytes
                         : route.Body == RouteBody::Json    ? limits.MaxJsonBodyBytes
                                                            : DrainLimit;
        // A chunked body declares no length and passes here; Receive enforces the same limit as
        // its bytes arrive.
        if (const auto declared = DeclaredLength(request); declared && *declared > exchange.Limit) {
            return Refuse(exchange, Envelope(413, "the body of " + std::to_string(*declared) +
                                                      " bytes is larger than the limit of " +
                                                      std::to_string(exchange.Limit) + " bytes"));
        }
        if (route.Body == RouteBody::Multipart) {
            // The post processor also accepts URL-encoded forms, so the type is checked here to
            // keep those from being read as parts.
            if (!StartsWithIgnoringCase(request.Header("Content-Type"), "multipart/form-data")) {
                return Refuse(exchange, Envelope(400, "expected a multipart/form-data body"));
            }
            exchange.Multipart = MHD_create_post_processor(
                exchange.Connection, MultipartBufferBytes, &MultipartData, &exchange);
            if (exchange.Multipart == nullptr) {
                return Refuse(exchange, Envelope(400, "the multipart body has no usable boundary"));
            }
        }
        return MHD_YES;
    }

    static std::optional<std::uint64_t> DeclaredLength(const HttpRequest& request) {
        const std::string length = request.Header("Content-Length");
        return length.empty() ? std::nullopt : ParseNumber(Trim(length));
    }

    // An answer decided from the head alone. A small declared body is read and dropped first so
    // that the connection can carry the next request; otherwise the answer goes now and the
    // connection closes after it, its body never read.
    static MHD_Result Refuse(HttpServer::Exchange& exchange, HttpResponse response) {
        const auto declared = DeclaredLength(exchange.Request);
        const bool chunked = !exchange.Request.Header("Transfer-Encoding").empty();
        // With no body, or an empty one, there is nothing to drain and the answer goes at once.
        // Chunked bodies are excluded because their length is unknown beforehand.
        if (!chunked && declared && *declared > 0 && *declared <= DrainLimit) {
            // Needed for refusals made before Begin set a limit: with Limit still 0, a 404 for a
            // POST of 10 bytes would make Receive close the connection instead of letting Finish
            // send the answer.
            exchange.Limit = DrainLimit;
            exchange.Early = std::move(response);
            return MHD_YES;
        }
        return Send(exchange, std::move(response));
    }

    static MHD_Result Receive(HttpServer::Exchange& exchange, const char* data, std::size_t size) {
        // Counted before anything is stored, so neither Body nor the parts grow past the limit.
        // Dropped bytes count too.
        exchange.Received += size;
        if (exchange.Received > exchange.Limit) {
            // Only a chunked body gets here (a declared one was refused from its head), and
            // libmicrohttpd cannot answer in the middle of a body: close the connection.
            HttpServerLog.Warning("{} {} -> closed: the chunked body passed the limit of {} bytes",
                                  LogText(exchange.Request.Method), LogText(exchange.Request.Path),
                                  exchange.Limit);
            return MHD_NO;
        }
        if (exchange.Early) {
            return MHD_YES;
        }
        const Route& route = exchange.Matched->Definition;
        if (route.Body == RouteBody::Json) {
            exchange.Request.Body.append(data, size);
        } else if (route.Body == RouteBody::Multipart) {
            // A failure here is kept in Early and MHD_YES returned, since MHD_NO would close the
            // connection with no answer. The rest of the body is then dropped and Finish sends the
            // 400. PartError is set when storing failed rather than parsing.
            if (MHD_post_process(exchange.Multipart, data, size) != MHD_YES) {
                exchange.Early =
                    Envelope(400, exchange.PartError.empty() ? "the multipart body cannot be read"
                                                             : exchange.PartError);
            }
        }
        return MHD_YES;
    }

    static MHD_Result MultipartData(void* cls, MHD_ValueKind, const char* key, const char* filename,
                                    const char* contentType, const char*, const char* data,
                                    std::uint64_t offset, std::size_t size) {
        auto& exchange = *static_cast<HttpServer::Exchange*>(cls);
        auto& parts = exchange.Request.Parts;
        if (key == nullptr) {
            key = "";
        }
        // The library delivers a part in several calls with a growing offset. Offset 0 under the
        // same name starts a new part if the last one already has bytes, so two files both sent as
        // "file" stay two parts; a last part with no bytes yet is continued.
        const bool continues =
            !parts.empty() && parts.back().Name == key && (offset > 0 || parts.back().Size == 0);
        if (!continues) {
            // The previous part is complete, and its file must be closed before Spool can serve
            // another part.
            exchange.CloseSpool();
            UploadPart part;
            part.Name = key;
            part.FileName = filename != nullptr ? filename : "";
            part.ContentType = contentType != nullptr ? contentType : "";
            parts.push_back(std::move(part));
        }
        // An empty part is recorded in the list but has nothing to append. MHD_NO makes
        // MHD_post_process fail, which Receive turns into the 400.
        return size == 0 || exchange.AppendToPart(data, size) ? MHD_YES : MHD_NO;
    }

    static MHD_Result Finish(HttpServer::Exchange& exchange) {
        if (exchange.Early) {
            HttpResponse early = std::move(*exchange.Early);
            exchange.Early.reset();
            return Send(exchange, std::move(early));
        }
        if (exchange.Multipart != nullptr) {
            // Destroying the post processor also reports whether the closing boundary was seen.
            // The pointer is cleared so that the destructor does not destroy it again, and the
            // spool is closed so that buffered bytes are in the file before a handler reads or
            // renames it.
            const MHD_Result complete = MHD_destroy_post_processor(exchange.Multipart);
            exchange.Multipart = nullptr;
            exchange.CloseSpool();
            if (complete != MHD_YES) {
                return Send(exchange, Envelope(400, "the multipart body is incomplete"));
            }
        }
        HttpResponse response;
        const HttpRequest& request = exchange.Request;
        // An exception must not unwind through the C library that called us. The reason goes to
        // the log only, and the envelope replaces whatever the handler had already put into the
        // response.
        try {
            exchange.Matched->Definition.Handler(RequestContext{request, exchange.UserId},
                                                 response);
        } catch (const std::exception& e) {
            HttpServerLog.Error("{} {} failed: {}", LogText(request.Method), LogText(request.Path),
                                LogText(e.what()));
            response = Envelope(500, "Internal server error");
        }
        return Send(exchange, std::move(response));
    }

    static MHD_Result Send(HttpServer::Exchange& exchange, HttpResponse response) {
        MHD_Response* answer = nullptr;
        std::uint64_t bytes = response.Body.size();
        if (response.File) {
            answer = FileAnswer(exchange, response, bytes);
        }
        // Reached for ordinary bodies and also when FileAnswer gave nothing, in which case the
        // body may now be an envelope; the byte count is therefore taken again. The buffer is
        // copied because the response is a local that is gone before the library has finished
        // sending.
        if (answer == nullptr) {
            bytes = response.Body.size();
            answer = MHD_create_response_from_buffer(response.Body.size(), response.Body.data(),
                                                     MHD_RESPMEM_MUST_COPY);
        }
        if (answer == nullptr) {
            return MHD_NO;
        }
        if (!response.ContentType.empty()) {
            MHD_add_response_header(answer, "Content-Type", response.ContentType.c_str());
        }
        for (const auto& [name, value] : response.Headers) {
            MHD_add_response_header(answer, name.c_str(), value.c_str());
        }
        const MHD_Result queued =
            MHD_queue_response(exchange.Connection, static_cast<unsigned>(response.Status), answer);
        // Drops only our own reference; a queued answer is kept alive by the connection until it
        // has been sent.
        MHD_destroy_response(answer);
        HttpServerLog.Info("{} {} -> {}, {} bytes",
                           LogText(exchange.Head ? "HEAD" : exchange.Request.Method),
                           LogText(exchange.Request.Path), response.Status, bytes);
        return queued;
    }

    // The file of `response` with the request's range applied, or nothing (and `response` an
    // envelope) when it cannot be opened.
    static MHD_Response* FileAnswer(HttpServer::Exchange& exchange, HttpResponse& response,
                                    std::uint64_t& bytes) {
        const int fd = ::open(response.File->c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        // The type and size come from the open descriptor, not from the path, so they describe the
        // very file that will be sent even if the name is replaced meanwhile. Directories and
        // devices get the 404 as well.
        if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            if (fd >= 0) {
                ::close(fd);
            }
            response = Envelope(404, "File not found");
            return nullptr;
        }
        const auto size = static_cast<std::uint64_t>(info.st_size);
        const RangeAnswer range = ResolveRange(exchange.Request.Header("Range"), size);
        response.SetHeader("Accept-Ranges", "bytes");
        if (range.Status == 416) {
            ::close(fd);
            response = Envelope(416, "the range is outside the file");
            response.SetHeader("Content-Range", "bytes */" + std::to_string(size));
            return nullptr;
        }
        response.Status = range.Status;
        // The last position is inclusive, hence the minus 1: offset 100 and length 50 of a
        // 1000-byte file give "bytes 100-149/1000".
        if (range.Status == 206) {
            response.SetHeader("Content-Range",
                               "bytes " + std::to_string(range.Range.Offset) + "-" +
                                   std::to_string(range.Range.Offset + range.Range.Length - 1) +
                                   "/" + std::to_string(size));
        }
        bytes = range.Range.Length;
        // libmicrohttpd closes the descriptor with the response.
        MHD_Response* answer =
            MHD_create_response_from_fd_at_offset64(range.Range.Length, fd, range.Range.Offset);
        // No response exists to own the descriptor, so it is still ours to close.
        if (answer == nullptr) {
            ::close(fd);
        }
        return answer;
    }
};

// Returns fewer than count bytes when the part is shorter. For a spilled part the string is first
// made full size, then cut to what was actually read.
std::string UploadPart::Head(std::size_t count) const {
    if (!Spilled()) {
        return Content.substr(0, count);
    }
    std::ifstream in(SpoolFile, std::ios::binary);
    std::string head(count, '\0');
    in.read(head.data(), static_cast<std::streamsize>(count));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return head;
}

// The limit is checked before memory is reserved for the content. Nothing is returned either when
// the part is too large or when its spool file yields fewer than Size bytes, for instance after it
// was moved away.
std::optional<std::string> UploadPart::ReadAll(std::uint64_t limit) const {
    if (Size > limit) {
        return std::nullopt;
    }
    if (!Spilled()) {
        return Content;
    }
    std::ifstream in(SpoolFile, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(Size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (static_cast<std::uint64_t>(in.gcount()) != Size) {
        return std::nullopt;
    }
    return bytes;
}

// Gives the first header of that name, in any letter case. A missing header and an empty one both
// come back as empty text, and DeclaredLength and Refuse treat the two alike.
std::string HttpRequest::Header(std::string_view name) const {
    for (const auto& [key, value] : Headers) {
        if (EqualsIgnoringCase(key, name)) {
            return value;
        }
    }
    return {};
}

// Unlike headers, query names must match exactly. A name given without a value yields empty text,
// distinct from nothing for an absent name.
std::optional<std::string> HttpRequest::QueryValue(std::string_view name) const {
    for (const auto& [key, value] : Query) {
        if (key == name) {
            return value;
        }
    }
    return std::nullopt;
}

// Collects the satisfiable ranges, sorts and merges them, and answers 206 only if a single one
// shorter than the file remains. For 1000 bytes, "bytes=0-99,100-199" becomes offset 0, length
// 200; "bytes=0-9,50-59" stays two ranges and gives the whole file; "bytes=1000-" starts past the
// end and gives 416.
RangeAnswer ResolveRange(std::string_view header, std::uint64_t size) {
    const RangeAnswer whole{200, {0, size}};
    header = Trim(header);
    if (!StartsWithIgnoringCase(header, "bytes=")) {
        return whole;
    }
    header.remove_prefix(6);
    std::vector<ByteRange> ranges;
    while (true) {
        const std::size_t comma = header.find(',');
        const std::string_view range = Trim(header.substr(0, comma));
        const std::size_t dash = range.find('-');
        if (dash == std::string_view::npos) {
            return whole;
        }
        const auto first = ParseNumber(range.substr(0, dash));
        const auto last = ParseNumber(range.substr(dash + 1));
        if (!first && !last) {
            return whole;
        }
        if (!first) {  // "-N": the last N bytes
            // A suffix longer than the file is cut to it: "-500" of 200 bytes is offset 0, length
            // 200. "-0", or any suffix of an empty file, selects nothing and adds no range.
            if (*last > 0 && size > 0) {
                const std::uint64_t length = std::min(*last, size);
                ranges.push_back({size - length, length});
            }
        } else {
            if (last && *last < *first) {
                return whole;
            }
            // A range starting at or past the end is skipped, so the others can still be served.
            // The test also guarantees size is at least 1, so size - 1 cannot wrap, and with the
            // end capped there, offset plus length never exceeds size.
            if (*first < size) {
                const std::uint64_t end = last ? std::min(*last, size - 1) : size - 1;
                ranges.push_back({*first, end - *first + 1});
            }
        }
        if (comma == std::string_view::npos) {
            break;
        }
        header.remove_prefix(comma + 1);
    }
    if (ranges.empty()) {
        return {416, {}};
    }
    // Merging looks only at the last merged range, so the ranges must be in order of offset.
    std::sort(ranges.begin(), ranges.end(),
              [](const ByteRange& a, const ByteRange& b) { return a.Offset < b.Offset; });
    std::vector<ByteRange> merged{ranges.front()};
    for (const ByteRange& range : ranges) {
        ByteRange& back = merged.back();
        // "Less or equal" also joins ranges that merely touch, such as 0-99 and 100-199. The first
        // range meets its own copy here and leaves it unchanged. The max keeps the longer end when
        // one range lies inside another.
        if (range.Offset <= back.Offset + back.Length) {
            back.Length =
                std::max(back.Offset + back.Length, range.Offset + range.Length) - back.Offset;
        } else {
            merged.push_back(range);
        }
    }
    if (merged.size() > 1) {
        return whole;
    }
    if (merged.front().Offset == 0 && merged.front().Length == size) {
        return whole;
    }
    return {206, merged.front()};
}

HttpServer::HttpServer(HttpServerSettings settings, std::vector<Route> routes,
                       Authenticator authenticate)
    : _settings(std::move(settings)), _authenticate(std::move(authenticate)) {
    for (Route& route : routes) {
        // The expression is compiled before the route is moved from, since the move may empty its
        // Pattern. An invalid pattern throws std::regex_error out of the constructor.
        std::regex pattern(route.Pattern);
        _routes.push_back({std::move(route), std::move(pattern)});
    }
}

HttpServer::~HttpServer() {
    Stop();
}

const HttpServer::CompiledRoute* HttpServer::FindRoute(const std::string& method,
                                                       const std::string& path,
                                                       std::vector<std::string>& matches) const {
    // The first route that fits wins, so the order given to the constructor matters. The pattern
    // must match the entire path; matches then holds the path at index 0 and the capture groups
    // after it, with empty text for a group that took no part.
    for (const CompiledRoute& route : _routes) {
        std::smatch match;
        if (route.Definition.Method == method && std::regex_match(path, match, route.Pattern)) {
            matches.clear();
            for (const auto& group : match) {
                matches.push_back(group.str());
            }
            return &route;
        }
    }
    return nullptr;
}

int HttpServer::Bind() {
    if (_listener >= 0) {
        throw HttpServerError("the server is already bound");
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(_settings.Port);
    const std::string where = _settings.Host + ":" + port;
    if (getaddrinfo(_settings.Host.c_str(), port.c_str(), &hints, &found) != 0 ||
        found == nullptr) {
        throw HttpServerError("cannot listen on " + where + ": unknown address");
    }
    // Only the first address found is tried. SO_REUSEADDR lets a restarted server bind while
    // connections of the previous run are still in TIME_WAIT.
    const int listener = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    const bool bound = listener >= 0 &&
                       ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
                       ::bind(listener, found->ai_addr, found->ai_addrlen) == 0 &&
                       ::listen(listener, SOMAXCONN) == 0;
    // Saved at once, because freeaddrinfo and close may change errno before the message is built.
    const int error = errno;
    freeaddrinfo(found);
    if (!bound) {
        if (listener >= 0) {
            ::close(listener);
        }
        throw HttpServerError("cannot listen on " + where + ": " + std::strerror(error));
    }
    // Asks the socket for its real address, since with port 0 the system chose the port during
    // bind. The port sits in a different structure for IPv6 and IPv4.
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    _listener = listener;
    return ntohs(address.ss_family == AF_INET6
                     ? reinterpret_cast<const sockaddr_in6&>(address).sin6_port
                     : reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

void HttpServer::Serve() {
    if (_listener < 0 || _daemon != nullptr) {
        throw HttpServerError("the server is not bound, or already serving");
    }
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ERROR_LOG;
    const bool tls = !_settings.CertificatePem.empty();
    if (tls) {
        flags |= MHD_USE_TLS;
    }
    // The certificate and key entries added below point into _settings, which must stay unchanged
    // while the daemon runs; the destructor stops the daemon before that member goes.
    // MHD_OPTION_END closes the array, so it has to be added last.
    std::vector<MHD_OptionItem> options = {
        {MHD_OPTION_LISTEN_SOCKET, _listener, nullptr},
        {MHD_OPTION_THREAD_POOL_SIZE, std::max(1u, _settings.Limits.Threads), nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, _settings.Limits.MaxConnections, nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, _settings.Limits.ReadTimeoutSeconds, nullptr},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&Callbacks::Completed), nullptr},
        {MHD_OPTION_EXTERNAL_LOGGER, reinterpret_cast<intptr_t>(&LogFromLibrary), nullptr},
    };
    if (tls) {
        options.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, _settings.CertificatePem.data()});
        options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, _settings.KeyPem.data()});
    }
    options.push_back({MHD_OPTION_END, 0, nullptr});
    // The daemon takes the listening socket over and closes it when stopped.
    _daemon = MHD_start_daemon(flags, 0, nullptr, nullptr, &Callbacks::Access, this,
                               MHD_OPTION_ARRAY, options.data(), MHD_OPTION_END);
    if (_daemon == nullptr) {
        throw HttpServerError(std::string("cannot serve") +
                              (tls ? " HTTPS with the given certificate and key" : ""));
    }
}

// Stopping the daemon also closes the listening socket, so _listener is only forgotten in that
// case: a second close could hit an unrelated descriptor that has since received the same number.
// Handlers run on the threads this waits for, so a handler must not call it.
void HttpServer::Stop() {
    if (_daemon != nullptr) {
        MHD_stop_daemon(_daemon);
        _daemon = nullptr;
        _listener = -1;
    } else if (_listener >= 0) {
        ::close(_listener);
        _listener = -1;
    }
}

}  // namespace trelk::devserver
