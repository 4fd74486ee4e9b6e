// trelk-record: checks and normalises trelk records for backend and app developers.
//
//   trelk-record new --thumbnail PATH --context PATH
//   trelk-record normalize [FILE]        (standard input without FILE, or with "-")
//   trelk-record validate FILE...
//
// A record is read in either of its two forms: the backend's (pictures as {"url": ...} objects
// or null, also inside a detail envelope or a response) with the module's own reader, or the
// published form that `new` prints and the module hands to the host (pictures as texts), with
// the records' reader of that form. Either way `normalize` prints the published form.
//
// Exit status: 0 success; 2 bad input (a record that does not read, a file that cannot be read
// or is larger than MaxInputBytes, memory running out); 64 wrong usage. Records go to standard
// output, one per line; problems to standard error, one line each (validate reports on standard
// output, one line per file).
#include "module/records/RecordError.h"
#include "module/records/RecordJson.h"
#include "module/records/TrelkData.h"
#include "module/records/WebResponse.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int ExitOk = 0;
constexpr int ExitBadInput = 2;
constexpr int ExitUsage = 64;

// Records are a few megabytes at most; anything larger is refused before it fills memory.
constexpr std::size_t MaxInputBytes = std::size_t{32} * 1024 * 1024;

constexpr std::string_view Usage =
    "usage: trelk-record new --thumbnail PATH --context PATH\n"
    "       trelk-record normalize [FILE]\n"
    "       trelk-record validate FILE...\n"
    "\n"
    "new        print a new record with these two picture paths, as the module publishes it\n"
    "normalize  read a record (the backend's form or the published form), its detail envelope\n"
    "           or a response holding either (FILE or standard input) and print the record in\n"
    "           the published form, as the module would publish it\n"
    "validate   print \"FILE: OK\" (\"FILE: OK (published form)\" for a record in the form\n"
    "           the module publishes) or \"FILE: <problem>\" for each file\n"
    "\n"
    "exit status: 0 success, 2 bad input, 64 wrong usage\n";

// Memory held back for the moment it runs out: nlohmann's DOM allocates while it is destroyed,
// so a bad_alloc thrown with no memory left would end in std::terminate on the way to the
// handler in main. The first failure gives this back and throws; unwinding then has room.
char* MemoryReserve = nullptr;

void GiveBackReserveAndThrow() {
    std::free(MemoryReserve);
    MemoryReserve = nullptr;
    std::set_new_handler(nullptr);
    throw std::bad_alloc();
}

int UsageError(std::string_view problem) {
    std::cerr << "trelk-record: " << problem << "\n" << Usage;
    return ExitUsage;
}

// Messages may quote input; keep each on one line whatever it holds.
std::string OneLine(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = ' ';
        }
    }
    return text;
}

struct Input {
    std::string Name;  // for messages
    std::string Text;
};

// Empty on success, else why the input could not be read.
std::string ReadInput(const std::string& path, Input& input) {
    const bool fromStdin = path == "-";
    input.Name = fromStdin ? "standard input" : path;
    std::FILE* file = fromStdin ? stdin : std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return "cannot open: " + std::string(std::strerror(errno));
    }
    char buffer[65536];
    std::size_t count;
    bool tooLarge = false;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        if (input.Text.size() + count > MaxInputBytes) {
            tooLarge = true;
            break;
        }
        input.Text.append(buffer, count);
    }
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    if (!fromStdin) {
        std::fclose(file);
    }
    if (tooLarge) {
        input.Text.clear();
        return "larger than " + std::to_string(MaxInputBytes / (1024 * 1024)) +
               " MiB, more than any record";
    }
    return failed ? "cannot read: " + std::string(std::strerror(error)) : "";
}

bool HasKey(const nlohmann::json& object, std::string_view key) {
    for (const auto& item : object.items()) {
        const std::string& name = item.key();
        if (name.size() == key.size() &&
            std::equal(name.begin(), name.end(), key.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            return true;
        }
    }
    return false;
}

nlohmann::json ValueOf(const nlohmann::json& object, std::string_view key) {
    for (const auto& item : object.items()) {
        if (item.key() == key) {
            return item.value();
        }
    }
    for (const auto& item : object.items()) {
        const std::string& name = item.key();
        if (name.size() == key.size() &&
            std::equal(name.begin(), name.end(), key.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            return item.value();
        }
    }
    return nullptr;
}

enum class Shape { Record, PublishedRecord, Detail, ResponseOfRecord, ResponseOfDetail };

// The published form flattens the pictures to texts; the backend's form never has a text there.
bool HasPublishedPicture(const nlohmann::json& record) {
    for (const std::string_view key : {"screenShotPath", "sprayContextPath", "sprayPath"}) {
        if (HasKey(record, key) && ValueOf(record, key).is_string()) {
            return true;
        }
    }
    return false;
}

// Recognised by keys, matched as the reader matches them: a detail envelope has "spray", a
// response has "data", a published record a picture key holding a text; anything else is read
// as a record of the backend's form (and fails as one if it is none).
Shape DetectShape(const std::string& text) {
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception&) {
        return Shape::Record;
    }
    if (!json.is_object()) {
        return Shape::Record;
    }
    if (HasKey(json, "spray")) {
        return Shape::Detail;
    }
    if (HasKey(json, "data")) {
        const auto data = ValueOf(json, "data");
        return data.is_object() && HasKey(data, "spray") ? Shape::ResponseOfDetail
                                                         : Shape::ResponseOfRecord;
    }
    return HasPublishedPicture(json) ? Shape::PublishedRecord : Shape::Record;
}

trelk::TrelkData TakeRecord(std::optional<trelk::TrelkData> record, const std::string& path) {
    if (!record) {
        throw trelk::RecordError(path, "expected a record, got null");
    }
    return std::move(*record);
}

trelk::TrelkDetailData TakeDetail(std::optional<trelk::TrelkDetailData> detail,
                                  const std::string& path) {
    if (!detail) {
        throw trelk::RecordError(path, "expected a record, got null");
    }
    return std::move(*detail);
}

struct ReadRecord {
    trelk::TrelkData Record;
    bool Published = false;  // read by the published form's rules
};

// Throws RecordError.
ReadRecord ReadAnyShape(const std::string& text) {
    using namespace trelk;
    switch (DetectShape(text)) {
        case Shape::PublishedRecord:
            return {FromPublishedJson(text), true};
        case Shape::Detail:
            return {TakeRecord(FromJson<TrelkDetailData>(text).TrelkData, "spray")};
        case Shape::ResponseOfRecord:
            return {TakeRecord(FromJson<WebResponse<TrelkData>>(text).Data, "data")};
        case Shape::ResponseOfDetail:
            return {TakeRecord(
                TakeDetail(FromJson<WebResponse<TrelkDetailData>>(text).Data, "data").TrelkData,
                "data.spray")};
        case Shape::Record:
            break;
    }
    return {FromJson<TrelkData>(text)};
}

// A published record has its picture keys as texts; say so, as that is the usual surprise.
std::string Explain(const trelk::RecordError& error) {
    std::string text = OneLine(error.what());
    const std::string& path = error.Path();
    const bool pictureKey = path.ends_with("screenShotPath") ||
                            path.ends_with("sprayContextPath") || path.ends_with("sprayPath");
    if (pictureKey && error.Problem().ends_with("got a string")) {
        text += " (the published form; a record from the backend has {\"url\": ...} there)";
    }
    return text;
}

int New(const std::vector<std::string>& args) {
    std::optional<std::string> thumbnail;
    std::optional<std::string> context;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::optional<std::string>* target = nullptr;
        if (args[i] == "--thumbnail") {
            target = &thumbnail;
        } else if (args[i] == "--context") {
            target = &context;
        } else {
            return UsageError("new: unexpected argument \"" + OneLine(args[i]) + "\"");
        }
        if (i + 1 >= args.size()) {
            return UsageError("new: " + args[i] + " needs a path");
        }
        if (*target) {
            return UsageError("new: " + args[i] + " given twice");
        }
        *target = args[++i];
    }
    if (!thumbnail || !context) {
        return UsageError("new: both --thumbnail and --context are needed");
    }
    trelk::TrelkData record;
    record.SprayThumbnail = trelk::ImageData{*thumbnail};
    record.SprayContext = trelk::ImageData{*context};
    try {
        std::cout << trelk::ToJson(record) << "\n";
    } catch (const trelk::RecordError& error) {
        std::cerr << "trelk-record: new: " << OneLine(error.what()) << "\n";
        return ExitBadInput;
    }
    return ExitOk;
}

int Normalize(const std::vector<std::string>& args) {
    if (args.size() > 1) {
        return UsageError("normalize: at most one file");
    }
    Input input;
    if (const auto problem = ReadInput(args.empty() ? "-" : args[0], input); !problem.empty()) {
        std::cerr << "trelk-record: " << OneLine(input.Name) << ": " << problem << "\n";
        return ExitBadInput;
    }
    try {
        const std::string json = trelk::ToJson(ReadAnyShape(input.Text).Record);
        std::cout << json << "\n";
    } catch (const trelk::RecordError& error) {
        std::cerr << "trelk-record: " << OneLine(input.Name) << ": " << Explain(error) << "\n";
        return ExitBadInput;
    }
    return ExitOk;
}

int Validate(const std::vector<std::string>& args) {
    if (args.empty()) {
        return UsageError("validate: no files given");
    }
    bool allOk = true;
    for (const auto& path : args) {
        Input input;
        std::string problem = ReadInput(path, input);
        bool published = false;
        if (problem.empty()) {
            try {
                const ReadRecord read = ReadAnyShape(input.Text);
                (void)trelk::ToJson(read.Record);
                published = read.Published;
            } catch (const trelk::RecordError& error) {
                problem = Explain(error);
            }
        }
        allOk = allOk && problem.empty();
        const std::string verdict = !problem.empty() ? OneLine(problem)
                                    : published      ? "OK (published form)"
                                                     : "OK";
        std::cout << OneLine(input.Name) << ": " << verdict << "\n";
    }
    return allOk ? ExitOk : ExitBadInput;
}

}  // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    MemoryReserve = static_cast<char*>(std::malloc(std::size_t{64} * 1024 * 1024));
    std::set_new_handler(GiveBackReserveAndThrow);
    if (argc < 2) {
        return UsageError("no command");
    }
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    int status = ExitUsage;
    try {
        if (command == "new") {
            status = New(args);
        } else if (command == "normalize") {
            status = Normalize(args);
        } else if (command == "validate") {
            status = Validate(args);
        } else if (command == "--help" || command == "-h" || command == "help") {
            std::cout << Usage;
            status = ExitOk;
        } else {
            return UsageError("unknown command \"" + OneLine(command) + "\"");
        }
    } catch (const std::bad_alloc&) {
        // Whatever was printed so far is incomplete; the one line says why.
        std::cerr << "trelk-record: " << command << ": out of memory reading the input\n";
        return ExitBadInput;
    }
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "trelk-record: cannot write to standard output\n";
        return ExitBadInput;
    }
    return status;
}
