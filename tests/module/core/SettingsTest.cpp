/*
 * Loads module settings from JSON files in a scratch folder and checks the defaults, the overrides
 * and the exact wording of failures. A test usually writes a minimal valid folder, replaces one
 * file and calls LoadModuleSettings again, so a failure can be traced to that file. Some tests
 * call a single file's loader instead and need no complete folder. Loaders report problems by
 * throwing SettingsError, which ErrorOf turns into text for comparison. The last two tests leave
 * the scratch folder aside: one loads the default settings folder, the other checks which
 * configuration manager is the current instance.
 */
#include "module/core/ProjectConfigurationManager.h"
#include "module/core/SettingsLoader.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace trelk {
namespace {

namespace fs = std::filesystem;

// A settings folder of its own per test, so parallel test runs never share files.
class SettingsTest : public ::testing::Test {
protected:
    // The four templates have no defaults, so even the minimal folder must supply them. The values
    // differ from one another, which lets a test notice two keys being swapped.
    static constexpr const char* GeneratorSettings =
        R"({"TrelkSystemTemplate": "Root", "StickerTemplate": "Sprite", "TextTemplate": "Text",
            "ImportedImageTemplate": "Photo"})";

    // Creates the parent folders first, since opening an ofstream does not create them. The stream
    // is a temporary that closes at the end of its statement, so the text is on file before a
    // loader opens it. An existing file is replaced, which is how tests override one file of the
    // minimal folder. Binary mode keeps line ends as written.
    fs::path Write(const std::string& relative, const std::string& text) {
        const fs::path file = _folder / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

    // A complete folder where every file is an empty object, so every value is a default (the
    // generator's templates, which have none, aside).
    void WriteMinimalFolder() {
        Write("TrelkContentSystemGeneratorSettings.json", GeneratorSettings);
        Write("AppSettings.json", "{}");
        // This value picks the file under ProjectConfigurations by its name without the extension,
        // so "Test" here and Test.json on the next line must stay in step.
        Write("ProjectConfigurationManager.json", R"({"CurrentConfiguration": "Test"})");
        Write("ProjectConfigurations/Test.json", "{}");
        Write("ARCreationManagerSettings.json", "{}");
        Write("ScreenshotManagerSettings.json", "{}");
        Write("VideoRecordingSettings/Photosphere.json", "{}");
    }

    // Must stay declared above _folder: members are initialised in declaration order, and _folder
    // takes its path from this one.
    engine::testing::ScratchFolder scratch;
    fs::path _folder = scratch.Path();
};

// Runs fn and returns the message of a SettingsError. Another exception type passes through and
// fails the test, and a call that succeeds gives "(no error)", which matches none of the expected
// fragments.
template <typename Fn>
std::string ErrorOf(Fn&& fn) {
    try {
        fn();
    } catch (const SettingsError& error) {
        return error.what();
    }
    return "(no error)";
}

TEST_F(SettingsTest, EmptyFilesGiveTheDefaults) {
    WriteMinimalFolder();
    const ModuleSettings s = LoadModuleSettings(_folder);

    EXPECT_EQ(s.App.DebugAuthToken, "");
    EXPECT_EQ(s.App.TestSprayID, "");
    EXPECT_TRUE(s.App.AutoResolveCloudAnchorInEditor);
    EXPECT_FALSE(s.App.AutoHostCloudAnchorsInEditor);
    EXPECT_EQ(s.App.UserImportedImage, "");
    EXPECT_EQ(s.App.UserImportedImageMaxFileSize, 2048);
    EXPECT_EQ(s.App.MaxTextureSize, 512.0f);
    EXPECT_EQ(s.App.EditorLatitude, 0.0);
    EXPECT_EQ(s.App.EditorLongitude, 0.0);
    EXPECT_EQ(s.App.DesiredUpdateDistance, 1.0f);
    EXPECT_EQ(s.App.DesiredAccuracy, 1.0f);
    EXPECT_EQ(s.App.LocationUpdateRate, 1.0f);

    // The name stays empty although the configuration was read from Test.json: it is a value of
    // the file and is not filled in from the file name.
    EXPECT_EQ(s.Project.ConfigurationName, "");
    EXPECT_EQ(s.Project.ServerAddress, "");
    EXPECT_EQ(s.Project.ApiVersion, "/v1/");
    EXPECT_FALSE(s.Project.IsMergedBuild);
    EXPECT_FALSE(s.Project.AllowAnalytics);
    EXPECT_FALSE(s.Project.AllowLogTracking);
    EXPECT_FALSE(s.Project.AllowDynamicContentPlacementView);
    EXPECT_EQ(s.Project.AssetCatalogueProfile, "");

    EXPECT_EQ(s.ARCreationManager.PlaneFadeDuration, 0.5f);
    EXPECT_EQ(s.ScreenshotManager.WatermarkTexture, "");
    EXPECT_EQ(s.ScreenshotManager.SavedImagesFolderName, "Trelk.AR Images");

    // Recorder settings are a map with one entry per file in VideoRecordingSettings, keyed by file
    // name without extension. ASSERT stops the test here when the count is wrong, before at()
    // could throw.
    ASSERT_EQ(s.VideoRecording.size(), 1u);
    const VideoRecordingSettings& video = s.VideoRecording.at("Photosphere");
    EXPECT_EQ(video.maxRecordingTime, 10.0f);
    EXPECT_EQ(video.videoWidth, 720);
    EXPECT_EQ(video.videoHeight, 1280);
}

TEST_F(SettingsTest, FileOverridesOnlyTheKeysItNamesAndIgnoresUnknownOnes) {
    WriteMinimalFolder();
    // The unknown key holds an object with an array inside, so ignoring it must work for nested
    // values as well as plain ones.
    Write("AppSettings.json", R"({
        "TestSprayID": "spray-42",
        "AutoResolveCloudAnchorInEditor": false,
        "MaxTextureSize": 1024,
        "EditorLatitude": 52.52,
        "SomethingFromANewerBuild": {"nested": [1, 2]}
    })");
    Write("ProjectConfigurations/Test.json",
          R"({"ServerAddress": "https://backend.test", "AllowDynamicContentPlacementView": true})");
    // Adds a second recorder file beside Photosphere.json from the minimal folder, hence two
    // entries below. Its height is not named and stays at the default 1280.
    Write("VideoRecordingSettings/Default.json", R"({"videoWidth": 1080})");

    const ModuleSettings s = LoadModuleSettings(_folder);

    EXPECT_EQ(s.App.TestSprayID, "spray-42");
    EXPECT_FALSE(s.App.AutoResolveCloudAnchorInEditor);
    EXPECT_EQ(s.App.MaxTextureSize, 1024.0f);
    EXPECT_DOUBLE_EQ(s.App.EditorLatitude, 52.52);
    // Untouched keys keep their defaults.
    EXPECT_EQ(s.App.UserImportedImageMaxFileSize, 2048);
    EXPECT_FALSE(s.App.AutoHostCloudAnchorsInEditor);

    EXPECT_EQ(s.Project.ServerAddress, "https://backend.test");
    EXPECT_EQ(s.Project.ApiVersion, "/v1/");
    EXPECT_TRUE(s.Project.AllowDynamicContentPlacementView);

    ASSERT_EQ(s.VideoRecording.size(), 2u);
    EXPECT_EQ(s.VideoRecording.at("Default").videoWidth, 1080);
    EXPECT_EQ(s.VideoRecording.at("Default").videoHeight, 1280);
}

// Calls LoadAppSettings on one file, so the rest of the folder is not needed. The cases go from a
// file that is absent, through text that does not parse and a root of the wrong type, to single
// values of a wrong type or range.
TEST_F(SettingsTest, BadFilesAreErrorsThatNameTheFileAndKey) {
    struct Case {
        const char* content;  // nullptr: the file is missing
        const char* problem;  // what follows the file's name (its start, for the parser's words)
    };
    // The two huge numbers fail at different stages. 1e400 does not fit a double, so the parser
    // itself refuses it; 1e300 parses as a double but exceeds the largest float, about 3.4e38, so
    // the check on the key reports it. Likewise 5000000000 is a valid JSON integer but lies above
    // 2147483647, the top of the int range.
    const Case cases[] = {
        {nullptr, "cannot be opened (missing or unreadable)"},
        {"{\"TestSprayID\": ", "not valid JSON: "},
        {R"({"MaxTextureSize": 1e400})", "not valid JSON: "},
        {"[1, 2]", "expected an object, got an array"},
        {R"({"MaxTextureSize": "big"})",
         "MaxTextureSize: expected a finite number within the float range, got a string"},
        {R"({"AutoHostCloudAnchorsInEditor": 1})",
         "AutoHostCloudAnchorsInEditor: expected true or false, got an integer"},
        {R"({"UserImportedImageMaxFileSize": 2.5})",
         "UserImportedImageMaxFileSize: expected an integer, got a number"},
        {R"({"UserImportedImageMaxFileSize": 5000000000})",
         "UserImportedImageMaxFileSize: expected an integer from -2147483648 to 2147483647, got "
         "5000000000"},
        {R"({"UserImportedImageMaxFileSize": 0})",
         "UserImportedImageMaxFileSize: expected an integer greater than zero, got 0"},
        {R"({"MaxTextureSize": 1e300})",
         "MaxTextureSize: expected a finite number within the float range, got 1e+300"},
        {R"({"DebugAuthToken": 17})", "DebugAuthToken: expected a string or null, got an integer"},
    };
    for (const Case& c : cases) {
        const fs::path file = _folder / "AppSettings.json";
        // Clears the previous case's file, so that a null content really means a missing file.
        // Removing a file that is not there is no error, which the first case depends on.
        fs::remove(file);
        if (c.content != nullptr) {
            Write("AppSettings.json", c.content);
        }
        const std::string error = ErrorOf([&] { (void)LoadAppSettings(file); });
        const std::string expected = "settings file '" + file.string() + "': " + c.problem;
        // Compares just the start of the message, because the JSON parser's own words follow "not
        // valid JSON: ". If the message is shorter than expected, substr returns what there is and
        // the comparison fails with both texts shown.
        EXPECT_EQ(error.substr(0, expected.size()), expected);
    }
}

// Values that parse correctly can still be refused: a width must be even, so 721 fails, and a
// recording time of 0 fails because it must be greater than zero.
TEST_F(SettingsTest, RecorderSizesMustSuitTheEncoder) {
    const fs::path file = Write("Video.json", R"({"videoWidth": 721})");
    EXPECT_NE(ErrorOf([&] {
                  (void)LoadVideoRecordingSettings(file);
              }).find("videoWidth: expected an even number of pixels above zero, got 721"),
              std::string::npos);
    Write("Video.json", R"({"maxRecordingTime": 0})");
    EXPECT_NE(ErrorOf([&] {
                  (void)LoadVideoRecordingSettings(file);
              }).find("maxRecordingTime: expected a number of seconds greater than zero, got 0"),
              std::string::npos);
}

// This file may be absent, unlike the generator's. Once it exists it is checked as strictly as the
// others, and a bad value fails the whole load instead of falling back to the defaults.
TEST_F(SettingsTest, TheGiphySettingsAreOptionalAndChecked) {
    WriteMinimalFolder();
    EXPECT_EQ(LoadModuleSettings(_folder).Giphy.Limit, 25) << "no file: the defaults";
    Write("GiphySettings.json", R"({"BaseAddress": "https://api.example.test/v1/", "ApiKey": "k",
                                    "Limit": 10, "Offset": 20, "Rating": "pg", "Language": "fr"})");
    const GiphySettings giphy = LoadModuleSettings(_folder).Giphy;
    EXPECT_EQ(giphy.BaseAddress, "https://api.example.test/v1/");
    EXPECT_EQ(giphy.ApiKey, "k");
    EXPECT_EQ(giphy.Limit, 10);
    EXPECT_EQ(giphy.Offset, 20);
    EXPECT_EQ(giphy.Rating, "pg");
    EXPECT_EQ(giphy.Language, "fr");
    // Limit is tried at 0 and at 51, and Offset just below zero. The address differs from the
    // accepted one above only in its missing final slash, so that slash is required.
    for (const char* bad :
         {R"({"Limit": 0})", R"({"Limit": 51})", R"({"Offset": -1})",
          R"({"BaseAddress": "https://api.example.test/v1"})", R"({"ApiKey": 5})"}) {
        SCOPED_TRACE(bad);
        Write("GiphySettings.json", bad);
        EXPECT_NE(ErrorOf([&] { (void)LoadModuleSettings(_folder); }).find("GiphySettings.json"),
                  std::string::npos);
    }
}

// The configured name becomes part of a file path, so it must be a plain name. An absolute path
// matters too: joining one with the / operator of std::filesystem discards the folder on the left.
TEST_F(SettingsTest, CurrentConfigurationCannotLeaveTheFolder) {
    WriteMinimalFolder();
    Write("../Evil.json", R"({"ServerAddress": "https://attacker.test"})");
    for (const char* name : {"../Evil", "/etc/passwd", "", "..", "a/b"}) {
        Write("ProjectConfigurationManager.json",
              std::string(R"({"CurrentConfiguration": ")") + name + "\"}");
        const std::string error = ErrorOf([&] { (void)LoadModuleSettings(_folder); });
        EXPECT_NE(error.find("ProjectConfigurationManager.json"), std::string::npos) << name;
        // Asking for "plain name" shows that the name itself was refused. A message about a file
        // that cannot be opened would mean the path had already been tried.
        EXPECT_NE(error.find("plain name"), std::string::npos) << error;
    }
}

// "Staging" is a well-formed name, so it passes the name check and the load fails later, at the
// file it points to. The message must name that file and not just the manager's file that chose
// it.
TEST_F(SettingsTest, MissingConfigurationFileIsNamed) {
    WriteMinimalFolder();
    Write("ProjectConfigurationManager.json", R"({"CurrentConfiguration": "Staging"})");
    const std::string error = ErrorOf([&] { (void)LoadModuleSettings(_folder); });
    EXPECT_NE(error.find("Staging.json"), std::string::npos) << error;
}

// The generator's object templates are read from their settings file like every other setting;
// it cannot work without all four.
TEST_F(SettingsTest, TheGeneratorsTemplatesComeFromTheirFileAndAllAreRequired) {
    WriteMinimalFolder();
    const ModuleSettings read = LoadModuleSettings(_folder);
    EXPECT_EQ(read.ContentGenerator.TrelkSystemTemplate, "Root");
    EXPECT_EQ(read.ContentGenerator.StickerTemplate, "Sprite");
    EXPECT_EQ(read.ContentGenerator.TextTemplate, "Text");
    EXPECT_EQ(read.ContentGenerator.ImportedImageTemplate, "Photo");

    // The full path is kept for the checks below, which expect it in the message and so tell this
    // file from the others in the folder.
    const fs::path file = _folder / "TrelkContentSystemGeneratorSettings.json";
    // One case each for an absent key, a value of the wrong type and an empty string. The empty
    // string has the right type and still fails, because a template needs a name.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"TrelkSystemTemplate": "Root", "StickerTemplate": "Sprite", "TextTemplate": "Text"})",
         "ImportedImageTemplate: missing"},
        {R"({"TrelkSystemTemplate": 3, "StickerTemplate": "Sprite", "TextTemplate": "Text",
            "ImportedImageTemplate": "Photo"})",
         "TrelkSystemTemplate: expected a string or null, got an integer"},
        {R"({"TrelkSystemTemplate": "Root", "StickerTemplate": "", "TextTemplate": "Text",
            "ImportedImageTemplate": "Photo"})",
         "StickerTemplate: expected the name of an object template of the catalogue, got \"\""},
    };
    // Each pass overwrites the one file while the others stay valid, so the error must come from
    // the content just written.
    for (const auto& [content, fragment] : cases) {
        Write("TrelkContentSystemGeneratorSettings.json", content);
        const std::string error = ErrorOf([&] { (void)LoadModuleSettings(_folder); });
        EXPECT_NE(error.find(file.string()), std::string::npos) << error;
        EXPECT_NE(error.find(fragment), std::string::npos) << error;
    }
    // With the file gone the load must fail, since there are no default templates to fall back on.
    fs::remove(file);
    EXPECT_NE(ErrorOf([&] { (void)LoadModuleSettings(_folder); }).find("cannot be opened"),
              std::string::npos);
}

// The saved images folder must be a single folder name, so a value that climbs out with ".." is
// refused and the message names the key.
TEST_F(SettingsTest, AlbumNameMustBeAFolderName) {
    const fs::path file = Write("Screenshot.json", R"({"SavedImagesFolderName": "../DCIM"})");
    EXPECT_NE(
        ErrorOf([&] { (void)LoadScreenshotManagerSettings(file); }).find("SavedImagesFolderName"),
        std::string::npos);
}

// Reads the folder that DefaultSettingsFolder returns instead of a scratch one, so edits to those
// settings can break this test. The server address is checked just for not being empty, which
// leaves its value free to change.
TEST(SettingsAssetPack, RepositorySettingsLoad) {
    const ModuleSettings s = LoadModuleSettings(DefaultSettingsFolder());
    EXPECT_EQ(s.ScreenshotManager.SavedImagesFolderName, "Trelk.AR Images");
    EXPECT_FALSE(s.Project.ServerAddress.empty());
    EXPECT_TRUE(s.VideoRecording.contains("Photosphere"));
    EXPECT_EQ(s.ContentGenerator.TextTemplate, "TrelkTextSticker");
}

// Instance follows the lifetime of the managers: constructing one makes it current, and destroying
// it brings back the one before. The inner scope ends first, so the expected sequence is null,
// outer, inner, outer, null.
TEST(ProjectConfigurationManager, InstanceIsTheLiveManager) {
    // Holds only while no other manager is alive in the process, so a test that leaves one behind
    // would make this fail.
    EXPECT_EQ(ProjectConfigurationManager::Instance(), nullptr);
    {
        ProjectConfiguration first;
        first.ConfigurationName = "Outer";
        ProjectConfigurationManager outer(first);
        EXPECT_EQ(ProjectConfigurationManager::Instance(), &outer);
        {
            ProjectConfigurationManager inner;
            EXPECT_EQ(ProjectConfigurationManager::Instance(), &inner);
        }
        EXPECT_EQ(ProjectConfigurationManager::Instance(), &outer);
        ProjectConfiguration second;
        second.ServerAddress = "https://x.test";
        // Replaces the configuration in the live manager. Reading it back through Instance shows
        // that callers see the new values without a new manager.
        outer.SetCurrentConfiguration(second);
        EXPECT_EQ(ProjectConfigurationManager::Instance()->CurrentConfiguration().ServerAddress,
                  "https://x.test");
    }
    EXPECT_EQ(ProjectConfigurationManager::Instance(), nullptr);
}

}  // namespace
}  // namespace trelk
