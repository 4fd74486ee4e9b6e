/*
 * Exercises Preferences through its public calls against a database file in a scratch folder of
 * its own for each test. Values are mostly checked in two passes: one handle writes and is closed,
 * then a second handle opened on the same path reads, so what is compared has been through the
 * file. The remaining tests cover what absent keys, changed types, odd key text and explicit saves
 * do, and which files Open must refuse with PreferencesError. Two of them prepare the file without
 * Preferences, once as plain text and once through the SQLite C API.
 */
#include "engine/storage/Preferences.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace engine {
namespace {

namespace fs = std::filesystem;

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override { file = folder / "prefs.db"; }

    // Members initialise in declaration order, so scratch has to stay above folder, whose
    // initialiser calls scratch.Path(). The file path is filled in later, by SetUp, and nothing
    // exists there until a test creates it.
    engine::testing::ScratchFolder scratch;
    fs::path folder = scratch.Path();
    fs::path file;
};

TEST_F(PreferencesTest, ValuesSurviveClosingAndReopening) {
    const std::string big(100'000, 'x');
    const char binaryBytes[] = "nul\0inside\xff\xfe";
    // The explicit length keeps the bytes after the embedded NUL; built from the pointer alone the
    // string would end at "nul". The array holds 13 bytes, and dropping the terminator leaves 12.
    // The last two, 0xff and 0xfe, are not valid UTF-8, so the value must be stored as raw bytes.
    const std::string binary(binaryBytes, sizeof binaryBytes - 1);
    {
        // The inner block destroys this handle before the file is opened again, so the reads below
        // cannot be answered from its memory.
        auto prefs = Preferences::Open(file);
        prefs->SetInt("int.max", std::numeric_limits<int64_t>::max());
        prefs->SetInt("int.min", std::numeric_limits<int64_t>::min());
        prefs->SetInt("int.zero", 0);
        prefs->SetFloat("float.tenth", 0.1f);
        prefs->SetFloat("float.negative", -1234.5f);
        prefs->SetFloat("float.infinity", std::numeric_limits<float>::infinity());
        prefs->SetFloat("float.nan", std::numeric_limits<float>::quiet_NaN());
        prefs->SetString("string.empty", "");
        prefs->SetString("string.big", big);
        prefs->SetString("string.binary", binary);
        prefs->SetString("string.overwritten", "first");
        prefs->SetString("string.overwritten", "second");
    }
    auto prefs = Preferences::Open(file);
    EXPECT_EQ(prefs->TryGetInt("int.max"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(prefs->TryGetInt("int.min"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(prefs->TryGetInt("int.zero"), 0);
    EXPECT_EQ(prefs->TryGetFloat("float.tenth"), 0.1f);
    EXPECT_EQ(prefs->TryGetFloat("float.negative"), -1234.5f);
    EXPECT_EQ(prefs->TryGetFloat("float.infinity"), std::numeric_limits<float>::infinity());
    // NaN is unequal to itself, so an equality check would fail even on a correct read. Presence
    // is asserted first because the next line dereferences the optional.
    ASSERT_TRUE(prefs->TryGetFloat("float.nan").has_value());
    EXPECT_TRUE(std::isnan(*prefs->TryGetFloat("float.nan")));
    // A stored empty string must come back as present: an empty optional would not compare equal
    // to "".
    EXPECT_EQ(prefs->TryGetString("string.empty"), "");
    EXPECT_EQ(prefs->TryGetString("string.big"), big);
    EXPECT_EQ(prefs->TryGetString("string.binary"), binary);
    EXPECT_EQ(prefs->GetString("string.overwritten"), "second");
}

TEST_F(PreferencesTest, AMissingKeyReadsAsAbsentAndGivesTheDefault) {
    auto prefs = Preferences::Open(file);
    // With one key stored, the lookups below miss in a table that has a row, not merely in an
    // empty one.
    prefs->SetInt("present", 1);
    EXPECT_FALSE(prefs->HasKey("missing"));
    EXPECT_EQ(prefs->TryGetInt("missing"), std::nullopt);
    EXPECT_EQ(prefs->TryGetFloat("missing"), std::nullopt);
    EXPECT_EQ(prefs->TryGetString("missing"), std::nullopt);
    EXPECT_EQ(prefs->GetInt("missing", -7), -7);
    EXPECT_EQ(prefs->GetFloat("missing", 2.5f), 2.5f);
    EXPECT_EQ(prefs->GetString("missing", "fallback"), "fallback");
    // Without a second argument the fallback is 0 for an integer and "" for a string.
    EXPECT_EQ(prefs->GetInt("missing"), 0);
    EXPECT_EQ(prefs->GetString("missing"), "");
    EXPECT_TRUE(prefs->HasKey("present"));
}

TEST_F(PreferencesTest, SettingAnotherTypeReplacesTheValue) {
    auto prefs = Preferences::Open(file);
    prefs->SetInt("key", 42);
    // The text is made of digits on purpose. Reading it as an integer must still give nothing,
    // which shows that the stored type decides and no conversion takes place.
    prefs->SetString("key", "42");
    EXPECT_EQ(prefs->TryGetInt("key"), std::nullopt);
    EXPECT_EQ(prefs->GetInt("key", -1), -1);
    EXPECT_EQ(prefs->TryGetFloat("key"), std::nullopt);
    EXPECT_EQ(prefs->TryGetString("key"), "42");
    EXPECT_TRUE(prefs->HasKey("key"));

    prefs->SetFloat("key", 4.2f);
    EXPECT_EQ(prefs->TryGetString("key"), std::nullopt);
    EXPECT_EQ(prefs->GetString("key", "default"), "default");
    EXPECT_EQ(prefs->TryGetFloat("key"), 4.2f);

    prefs->SetInt("key", 7);
    EXPECT_EQ(prefs->TryGetFloat("key"), std::nullopt);
    EXPECT_EQ(prefs->TryGetInt("key"), 7);
    // Releases the first handle so that the last type written, the integer 7, is read back through
    // a fresh one.
    prefs.reset();
    EXPECT_EQ(Preferences::Open(file)->TryGetInt("key"), 7);
}

TEST_F(PreferencesTest, DeleteKeyAndDeleteAllPersist) {
    {
        auto prefs = Preferences::Open(file);
        prefs->SetInt("a", 1);
        prefs->SetString("b", "two");
        prefs->SetFloat("c", 3.0f);
        EXPECT_TRUE(prefs->DeleteKey("b"));
        // The result tells whether a key was really removed, so deleting the same key twice gives
        // true and then false.
        EXPECT_FALSE(prefs->DeleteKey("b"));
        EXPECT_FALSE(prefs->DeleteKey("never there"));
        EXPECT_FALSE(prefs->HasKey("b"));
        EXPECT_TRUE(prefs->HasKey("a"));
    }
    {
        auto prefs = Preferences::Open(file);
        EXPECT_FALSE(prefs->HasKey("b"));
        EXPECT_EQ(prefs->GetInt("a"), 1);
        prefs->DeleteAll();
        EXPECT_FALSE(prefs->HasKey("a"));
        EXPECT_FALSE(prefs->HasKey("c"));
        prefs->SetInt("after", 5);  // still usable after clearing
    }
    auto prefs = Preferences::Open(file);
    EXPECT_FALSE(prefs->HasKey("a"));
    EXPECT_FALSE(prefs->HasKey("c"));
    EXPECT_EQ(prefs->GetInt("after"), 5);
}

TEST_F(PreferencesTest, KeysAndValuesThatLookLikeSqlStayLiteral) {
    // Positions matter: each value ends in its key's index, and the check on "A" further down
    // expects 13. Add new keys at the end or adjust that number.
    const std::vector<std::string> keys = {
        "'; DROP TABLE preferences; --",
        "Robert'); DELETE FROM preferences WHERE ('1'='1",
        "\"double quoted\"",
        "it's",
        "%",
        "_",
        "*",
        "key?1",
        "ключ",
        "日本語のキー",
        "emoji 🎉 key",
        std::string("nul\0byte", sizeof "nul\0byte" - 1),
        "",
        "A",
        "a",
    };
    {
        auto prefs = Preferences::Open(file);
        for (size_t i = 0; i < keys.size(); ++i) {
            // Key and index together make a mix-up visible. If "A" and "a" shared a row, the later
            // write would win and "A" would read back "a = 14".
            prefs->SetString(keys[i], keys[i] + " = " + std::to_string(i));
        }
        prefs->SetString("value with sql", "x'); DROP TABLE preferences; --");
    }
    auto prefs = Preferences::Open(file);
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(prefs->TryGetString(keys[i]), keys[i] + " = " + std::to_string(i))
            << "key #" << i;
    }
    EXPECT_EQ(prefs->GetString("value with sql"), "x'); DROP TABLE preferences; --");
    EXPECT_FALSE(prefs->HasKey("nul"));       // a NUL byte does not cut the key short
    EXPECT_FALSE(prefs->HasKey("anything"));  // '%' and '_' are not patterns
    // Were "%" matched as a wildcard, this delete would take the other rows with it and the check
    // on "_" would fail.
    EXPECT_TRUE(prefs->DeleteKey("%"));
    EXPECT_TRUE(prefs->HasKey("_"));
    EXPECT_EQ(prefs->GetString("A"), "A = 13");
}

TEST_F(PreferencesTest, AFileThatIsNotADatabaseGivesAClearErrorAndIsLeftAlone) {
    const std::string text = "these are not the pages you are looking for\n";
    {
        std::ofstream out(file, std::ios::binary);
        for (int i = 0; i < 100; ++i) {
            out << text;
        }
    }
    // Taken after the inner block has closed and flushed the stream, so it covers all 100 lines of
    // 44 bytes, 4400 in total.
    const auto sizeBefore = fs::file_size(file);
    try {
        (void)Preferences::Open(file);
        // Reached only if Open did not throw; FAIL then returns from the test.
        FAIL() << "expected PreferencesError";
    } catch (const PreferencesError& e) {
        EXPECT_EQ(e.File(), file);
        EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("not an SQLite database"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(fs::file_size(file), sizeBefore);
}

TEST_F(PreferencesTest, AnUnopenablePathGivesAClearError) {
    // One path has a parent folder that does not exist, the other is itself a folder. ADD_FAILURE
    // does not return, so the second path is tried even when the first one fails.
    for (const fs::path& bad : {folder / "no such folder" / "prefs.db", folder}) {
        try {
            (void)Preferences::Open(bad);
            ADD_FAILURE() << "expected PreferencesError for " << bad;
        } catch (const PreferencesError& e) {
            EXPECT_EQ(e.File(), bad);
            EXPECT_NE(std::string(e.what()).find(bad.string()), std::string::npos) << e.what();
        }
    }
}

TEST_F(PreferencesTest, ADatabaseWithAForeignPreferencesTableIsRefused) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // The table has the right name but unrelated columns, so looking for the name alone would not
    // be enough to refuse the file.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE preferences (id INTEGER, name TEXT)", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    // Closed before Open runs, so this connection cannot be the cause of the refusal.
    sqlite3_close(db);
    EXPECT_THROW((void)Preferences::Open(file), PreferencesError);
}

TEST_F(PreferencesTest, SaveLeavesEverythingInTheMainFile) {
    auto prefs = Preferences::Open(file);
    prefs->SetString("saved", "in the main file");
    // The handle stays open during the copy below. Closing SQLite's last connection can also move
    // the log into the main file, so only with the handle open does the result depend on Save.
    prefs->Save();
    // A copy of the main file alone, without its write-ahead log, has the value.
    const fs::path copy = folder / "copy.db";
    fs::copy_file(file, copy);
    EXPECT_EQ(Preferences::Open(copy)->GetString("saved"), "in the main file");
}

}  // namespace
}  // namespace engine
