// The trelk-record tool as its users run it: the built binary, real files, real exit codes.
#include "tests/apps/support/RunProgram.h"
#include "tests/module/records/RecordsTestData.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

using trelk::testing::Golden;
using trelk::testing::GoldenPath;

using Result = trelk::testing::ProgramResult;

// Runs the built tool as a child process and compares its exit status, standard output and
// standard error with exact texts, mostly golden files. Inputs are golden JSON, changed copies of
// it, or short literals, passed as a file or on standard input. The tests hold the tool to a fixed
// contract: 0 for success, 64 for wrong usage with the usage text on standard error, and 2 for bad
// input. The running test's name keeps its scratch files and program runs apart from those of
// other tests.
std::string TestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

// Files of this test in the scratch work folder; names are unique per test case.
std::string WorkFile(const std::string& suffix) {
    return TestName() + "." + suffix;
}

std::string Write(const std::string& suffix, const std::string& text) {
    const std::string path = WorkFile(suffix);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed to the tool. Binary mode keeps the bytes as given.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

Result RunTool(const std::vector<std::string>& args, const std::string& input = "") {
    return trelk::testing::RunProgram(TRELK_RECORD_TOOL, args, TestName(), input);
}

// Parses a fresh copy on each call, so a test can damage its copy without touching another's. The
// ordered type keeps the keys in file order when the copy is dumped again.
nlohmann::ordered_json BackendResponse() {
    return nlohmann::ordered_json::parse(Golden("full_record_backend.json"));
}

const std::string Thumbnail =
    "/data/cache/UnCompeteSprays/screenshot_k3j9x0qa_20240305101530123.jpg";
const std::string Context = "/data/cache/context_p0w8n2me_20240305101530456.jpg";

TEST(TrelkRecordTool, NewPrintsTheNewRecordOnOneLine) {
    // The two options are given in both orders, and the output must be the same.
    for (const auto& args :
         {std::vector<std::string>{"new", "--thumbnail", Thumbnail, "--context", Context},
          std::vector<std::string>{"new", "--context", Context, "--thumbnail", Thumbnail}}) {
        const Result result = RunTool(args);
        EXPECT_EQ(result.Status, 0);
        EXPECT_EQ(result.Out, Golden("new_record.json") + "\n");
        EXPECT_EQ(result.Err, "");
    }
}

TEST(TrelkRecordTool, WrongUsageExitsWith64AndPrintsUsage) {
    // Covers no command, an unknown one, a missing option, an option without its value, a repeated
    // option, a surplus argument, and file counts the command does not take: two for normalize,
    // none for validate.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"publish"},
        {"new"},
        {"new", "--thumbnail", "a.jpg"},
        {"new", "--context", "b.jpg"},
        {"new", "--thumbnail"},
        {"new", "--thumbnail", "a", "--thumbnail", "b", "--context", "c"},
        {"new", "--thumbnail", "a", "--context", "c", "extra"},
        {"normalize", "a.json", "b.json"},
        {"validate"},
    };
    for (const auto& args : cases) {
        const Result result = RunTool(args);
        EXPECT_EQ(result.Status, 64) << ::testing::PrintToString(args);
        EXPECT_EQ(result.Out, "") << ::testing::PrintToString(args);
        EXPECT_THAT(result.Err, ::testing::HasSubstr("usage: trelk-record"))
            << ::testing::PrintToString(args);
    }
}

TEST(TrelkRecordTool, NormalizeReadsARecordADetailEnvelopeOrAResponse) {
    const auto response = BackendResponse();
    nlohmann::ordered_json responseOfRecord = response;
    // Puts the record directly under "data", where the golden response has a detail envelope
    // holding the record under "spray".
    responseOfRecord["data"] = response["data"]["spray"];
    // The dumps also differ in indentation (2, none, 4), so the single expected output shows that
    // input layout does not carry over.
    const std::vector<std::pair<std::string, std::string>> inputs = {
        {"response", response.dump(2)},
        {"detail", response["data"].dump()},
        {"record", response["data"]["spray"].dump(4)},
        {"response of a record", responseOfRecord.dump()},
    };
    const std::string expected = Golden("full_record.json") + "\n";
    for (const auto& [name, text] : inputs) {
        // The suffix is the same in each round, so the file is overwritten; the run that reads it
        // finishes before the next round.
        const std::string file = Write("input.json", text);
        const Result fromFile = RunTool({"normalize", file});
        EXPECT_EQ(fromFile.Status, 0) << name << ": " << fromFile.Err;
        EXPECT_EQ(fromFile.Out, expected) << name;
        EXPECT_EQ(fromFile.Err, "") << name;

        // With no file argument the tool reads standard input, and "-" below asks for the same
        // thing.
        const Result fromStdin = RunTool({"normalize"}, text);
        EXPECT_EQ(fromStdin.Status, 0) << name;
        EXPECT_EQ(fromStdin.Out, expected) << name;
        EXPECT_EQ(RunTool({"normalize", "-"}, text).Out, expected) << name;
    }
}

TEST(TrelkRecordTool, NormalizeFailsWithExit2NothingOnStdoutAndOneLineOnStderr) {
    auto brokenSticker = BackendResponse();
    // A number turned into text deep inside the record. The expected message must give the whole
    // path to it, including the zero-based index stickers[1].
    brokenSticker["data"]["spray"]["stickers"][1]["StickerTransform"]["Position"]["x"] = "0.1";
    auto nullData = BackendResponse();
    nullData["data"] = nullptr;
    auto nullSpray = BackendResponse();
    nullSpray["data"]["spray"] = nullptr;
    struct Case {
        std::string name;
        std::string input;
        std::string message;
    };
    // Texts holding a NUL byte are built with an explicit length, because the plain constructor
    // would stop at the NUL. The first is 11 bytes: "{}" is two, the NUL one and "not json" eight.
    // The leftover text is thus reported from byte 2, counting from zero. In the last case the raw
    // literal keeps \n as a JSON escape, so the embedded text contains a real line break once
    // decoded, and the error must still fit on one line.
    const Case cases[] = {
        {"not JSON", "{\"id\": \n", "standard input: invalid JSON: parse error at line 2"},
        {"empty", "", "standard input: invalid JSON: "},
        {"array", "[]", "standard input: expected an object, got an array"},
        {"published record with a backend picture",
         R"({"screenShotPath":"/cache/a.jpg","sprayContextPath":{"url":"b.jpg"}})",
         "standard input: sprayContextPath: expected a text (the published form) or null, got an "
         "object"},
        {"published record inside an envelope", R"({"spray":{"screenShotPath":"/cache/a.jpg"}})",
         "standard input: spray.screenShotPath: expected an object or null, got a string (the "
         "published form"},
        {"text after a NUL byte", std::string("{}\0not json", 11),
         "standard input: invalid JSON: unexpected text after the value, from byte 2"},
        {"published record with text after a NUL byte",
         Golden("new_record.json") + std::string("\0{{{{", 5),
         "standard input: invalid JSON: unexpected text after the value"},
        {"bad sticker", brokenSticker.dump(),
         "standard input: data.spray.stickers[1].StickerTransform.Position.x: expected a number, "
         "got a string"},
        {"null data", nullData.dump(), "standard input: data: expected a record, got null"},
        {"null spray", nullSpray.dump(), "standard input: data.spray: expected a record, got null"},
        {"bad embedded text", R"({"id":"a","customContent":"{\"AddressablePrefabs\":[\n"})",
         "standard input: customContent: embedded text is not valid JSON"},
    };
    for (const auto& c : cases) {
        const Result result = RunTool({"normalize"}, c.input);
        EXPECT_EQ(result.Status, 2) << c.name;
        EXPECT_EQ(result.Out, "") << c.name;
        // Only the start of the message is fixed, which leaves the JSON parser's own wording free
        // to vary after it.
        EXPECT_THAT(result.Err, ::testing::StartsWith("trelk-record: " + c.message)) << c.name;
        // One line break in total, together with the check that the text ends in one, means
        // exactly one line.
        EXPECT_EQ(std::count(result.Err.begin(), result.Err.end(), '\n'), 1)
            << c.name << ": " << result.Err;
        EXPECT_THAT(result.Err, ::testing::EndsWith("\n")) << c.name;
    }

    // An endless input stops at the size limit, well before memory runs out.
    const Result endless = RunTool({"normalize", "/dev/zero"});
    EXPECT_EQ(endless.Status, 2);
    EXPECT_EQ(endless.Out, "");
    // Zero bytes are not JSON either, yet the error names the size: the limit has to be applied
    // while reading, before parsing.
    EXPECT_EQ(endless.Err, "trelk-record: /dev/zero: larger than 32 MiB, more than any record\n");

    const Result missing = RunTool({"normalize", "no-such-file.json"});
    EXPECT_EQ(missing.Status, 2);
    EXPECT_EQ(missing.Out, "");
    EXPECT_EQ(missing.Err,
              "trelk-record: no-such-file.json: cannot open: No such file or directory\n");
}

// A record within the size limit can still need more memory than a process is given: that
// ends as bad input on one line too, not as an abort. (AddressSanitizer cannot run under an
// address-space limit, so its build skips this.)
TEST(TrelkRecordTool, RunningOutOfMemoryIsBadInputOnOneLine) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#endif
    std::string text = R"({"extents":[)";
    // Each element is 26 bytes, so the text comes to about 15.6 million bytes, roughly 15 MiB.
    // That stays under the 32 MiB limit, and the failure must come from memory, not from the size
    // check.
    for (int i = 0; i < 600'000; ++i) {
        text += R"({"x":1.5,"y":2.5,"z":3.5},)";
    }
    // Replaces the comma after the last element with the closing bracket; the closing brace is
    // added when the file is written.
    text.back() = ']';
    const std::string file = Write("large.json", text + "}");
    // The shell lowers its own address-space limit to 200000 KiB, about 195 MiB, and exec then
    // replaces it with the tool. The limit carries over, and the status seen here is the tool's
    // own.
    const Result result = trelk::testing::RunProgram(
        "/bin/sh",
        {"-c", std::string("ulimit -v 200000; exec ") + TRELK_RECORD_TOOL + " validate " + file},
        TestName());
    EXPECT_EQ(result.Status, 2);
    EXPECT_EQ(result.Err, "trelk-record: validate: out of memory reading the input\n");
}

// What `new` prints (the module's published form) is what a backend developer has in hand: the
// tool reads it back by that form's rules, which the module's own reader does not accept.
TEST(TrelkRecordTool, ThePublishedFormReadsBackAndNormalizesToItself) {
    const Result created = RunTool({"new", "--thumbnail", "a", "--context", "b"});
    // The rest of the test feeds this output back in, so there is no point going on without it.
    ASSERT_EQ(created.Status, 0) << created.Err;
    const Result normalized = RunTool({"normalize"}, created.Out);
    EXPECT_EQ(normalized.Status, 0) << normalized.Err;
    EXPECT_EQ(normalized.Out, created.Out);

    // Key order and number forms of a hand-made published record are normalised; the pictures
    // stay texts.
    const std::string handMade =
        R"({"sprayPath":"","height":2,"screenShotPath":"/cache/photo.jpg","id":"x"})";
    const Result fromHandMade = RunTool({"normalize"}, handMade);
    EXPECT_EQ(fromHandMade.Status, 0) << fromHandMade.Err;
    const auto printed = nlohmann::ordered_json::parse(fromHandMade.Out);
    // JSON numbers compare by value here, so this holds whether the tool prints 2 or 2.0.
    EXPECT_EQ(printed["height"], 2.0);
    EXPECT_EQ(printed["screenShotPath"], "/cache/photo.jpg");
    // The input has no such key: normalizing adds the absent field as null.
    EXPECT_EQ(printed["sprayContextPath"], nullptr);
    EXPECT_EQ(printed.back(), "");  // "sprayPath", last as published

    const std::string published = Write("published.json", created.Out);
    const std::string backend = GoldenPath("full_record_backend.json");
    // The form is decided for each file separately, so one call can mix both; only the published
    // one gets a note after its OK.
    const Result validated = RunTool({"validate", published, backend});
    EXPECT_EQ(validated.Status, 0);
    EXPECT_EQ(validated.Out, published + ": OK (published form)\n" + backend + ": OK\n");
}

TEST(TrelkRecordTool, ValidateReportsEveryFileAndFailsIfAnyIsBad) {
    const std::string good = GoldenPath("full_record_backend.json");
    // The first two stickers are empty objects and must pass, so the error has to point at index
    // 2.
    const std::string bad = Write("bad.json", R"({"stickers":[{},{},{"OrderInLayer":1.5}]})");
    const std::string detail = Write("detail.json", BackendResponse()["data"].dump());

    // The bad and the missing file come before a good one, which shows that checking goes on after
    // a failure and that results follow argument order.
    const Result mixed = RunTool({"validate", good, bad, "missing.json", detail});
    EXPECT_EQ(mixed.Status, 2);
    EXPECT_EQ(mixed.Out,
              good + ": OK\n" + bad +
                  ": stickers[2].OrderInLayer: expected an integer, got a number with a fraction\n"
                  "missing.json: cannot open: No such file or directory\n" +
                  detail + ": OK\n");
    // For validate, a bad or unreadable file is a result and belongs on standard output, unlike
    // normalize, which reports it on standard error.
    EXPECT_EQ(mixed.Err, "");

    const Result allGood = RunTool({"validate", good, detail});
    EXPECT_EQ(allGood.Status, 0);
    EXPECT_EQ(allGood.Out, good + ": OK\n" + detail + ": OK\n");
}

}  // namespace
