/*
 * Plays a scenario on simulated phones against a local dev server and judges afterwards whether
 * the whole story worked. RunDemoCommand reads the options and the scenario, builds the
 * environment, and hands both to DemoRun, whose Play gathers facts through hooks around the
 * runner's steps while each phone lives. Its Judge then turns those facts, the screenshots and the
 * last upload into checks that each hold or fail. Play must come before Judge, and Judge before
 * the report writing, because the published files and the checks not run are filled in there. The
 * server has to stay up through Judge, which still asks it for the trelk.
 */
#include "apps/trelk-sim/DemoCommand.h"

#include "apps/trelk-devserver/DevServer.h"
#include "apps/trelk-sim/Scenario.h"
#include "apps/trelk-sim/ScenarioRunner.h"
#include "apps/trelk-sim/SimEnvironment.h"
#include "apps/trelk-sim/SimPhone.h"
#include "engine/base/JsonReader.h"
#include "engine/base/Time.h"
#include "engine/image/ImageCodec.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Renderer.h"
#include "module/ar/ARFocalTarget.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/base/Screen.h"
#include "module/ar/ARCreationManager.h"
#include "module/content/TrelkContentSystem.h"
#include "module/content/TrelkObject.h"
#include "module/content/TrelkStickerSpriteStickerObject.h"
#include "module/content/TrelkTextStickerObject.h"
#include "module/media/VideoPlayerInstaller.h"
#include "engine/ui/UiImage.h"
#include "engine/ui/View.h"
#include "module/records/RecordJson.h"
#include "module/records/TrelkData.h"
#include "module/records/WebResponse.h"
#include "module/scenes/TrelkRuntime.h"
#include "platform/video/VideoDecoder.h"
#include "platform/ar/ArAnchor.h"
#include "platform/ar/simulated/SimulatedArDevice.h"

#include <fmt/core.h>
#include <fmt/ranges.h>
#include <httplib.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace trelk::sim {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How near the session anchor must stand to where the user aimed, and how upright it must be.
constexpr float AnchorDistanceLimit = 0.01f;
// Degrees, used twice: for the tilt of the session anchor away from upright, and for the turn
// between an object on the first phone and its copy on a later one. AnchorDistanceLimit is shared
// in the same way, so loosening either constant loosens both kinds of check.
constexpr float AnchorAngleLimit = 0.5f;
// A screenshot shows AR content at a point when, in a window around it, at least this share of
// the pixels differ, by at least this many levels (of 255) in some channel, from the same frame
// drawn again with that content's renderers off; so only the content itself can make the
// difference. The window's half-size is this share of the screen's width (at least 4 pixels).
constexpr double ContentPixelShare = 0.05;
// The largest of the red, green and blue differences is compared with this, so a pixel that
// differs by 10, 70 and 5 levels counts as changed, and one that differs by 60 in all three does
// not.
constexpr int ContentDifferenceLevels = 64;
// On a screen 400 pixels wide this gives a half-size of 32, so a window of 65 x 65 = 4225 pixels;
// with a ContentPixelShare of 0.05, at least 212 of them must differ for the content to count as
// shown.
constexpr double ContentWindowShare = 0.08;
// A screenshot of the trelk's video playing is compared with the video's frame at this time, and
// must be nearer to it than to the camera picture by this many levels on average.
constexpr double VideoShotSeconds = 1.0;
// This is the gap between two mean differences, not a limit on either one. A screen 6 levels from
// the video frame and 45 from the camera picture passes with a gap of 39; one at 30 and 45 fails
// with 15.
constexpr double VideoMatchLevels = 20.0;
// The sweep video's length: about 10 s.
constexpr double VideoSecondsLow = 8.0;
// Both ends are inclusive in VideoCheck, and the pair also appears in the check's name, so the
// reports follow when the limits change.
constexpr double VideoSecondsHigh = 12.0;

// What the built-in scenario cannot do yet, because the module's pieces for it are not in this
// build; the report lists them so that nobody takes their absence for a pass.
struct LeftOut {
    // Plain pointers that own nothing: they must point at text that lives as long as the static
    // list in LeftOutOfTheDemo, such as string literals.
    const char* what;
    const char* why;
};
const std::vector<LeftOut>& LeftOutOfTheDemo() {
    // Empty: the built-in scenario plays the whole story.
    static const std::vector<LeftOut> list = {};
    return list;
}

// Checks of the whole story that this run gave nothing to judge (reported as not run, never as
// held): the check and why it could not run.
struct NotRun {
    // The same wording goes into report.json, report.md and the console. These entries have no
    // part in the pass or fail result.
    std::string what;
    std::string why;
};

// One judged statement. Held starts false, so a check function that gives up early needs to set
// just Detail, and the check counts as failed. A single check that does not hold makes the whole
// run fail.
struct Check {
    std::string Name;
    bool Held = false;
    std::string Detail;
};

// One stretch of a phone's steps, from a phase step to the next one or to the phone's end. Steps
// leaves out the step that opened the phase. Wall time comes from a steady clock and game time
// from the simulated clock, so the two can differ widely.
struct PhaseTiming {
    std::string Phone;
    std::string Name;
    size_t Steps = 0;
    double WallSeconds = 0.0;
    double GameSeconds = 0.0;
};

// One content object of a phone's trelk: its kind and place in the content system's order and
// its room pose.
struct ContentFact {
    std::string Name;
    // Poses are kept in room space rather than in the phone's own world space, because
    // ContentPoseChecks compares the poses of different phones directly.
    platform::Pose Room;
};

// Ground truth and module state read while each phone lives.
struct PhoneFacts {
    // The trelk's content when the phone ended.
    std::vector<ContentFact> Content;
    // The theme of each sprite sticker then.
    std::vector<std::string> StickerThemes;
    // Per screenshot name: the same frame drawn again without what the check judges.
    std::map<std::string, fs::path> Without;
    // Per screenshot name: where each content object's centre appears on the screen.
    std::map<std::string, std::vector<std::pair<std::string, engine::Vector2>>> ContentOnScreen;
    // Set by the first tap the phone makes and left alone by later ones. It stays empty for a
    // phone that never taps, and AnchorChecks then adds no check for that phone.
    std::optional<platform::Pose> CameraAtTap;
    // Read as the phone ends, not at the tap, so it shows where the anchor finally stood. When it
    // is empty although the user tapped, AnchorChecks reports a failed check.
    std::optional<platform::Pose> AnchorInRoom;
    // Per screenshot name: where the session anchor appears on the screen (pixels, bottom-left
    // origin), when it is in front of the camera.
    std::map<std::string, engine::Vector2> AnchorOnScreen;
    // Screenshots taken while the video player's view was shown.
    std::set<std::string> VideoShots;
    // The pictures in the phone's gallery albums when it ended.
    std::vector<fs::path> GalleryPictures;
};

// The span only borrows the bytes, so the string has to stay alive until DecodePng returns. The
// check functions call this inside a try block and turn an exception into a failed check.
engine::Image LoadPng(const fs::path& path) {
    const std::string bytes = ReadFileText(path);
    return engine::DecodePng(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                       bytes.size()));
}

// The content objects of the phone's trelk, in the content system's order; empty when none.
std::vector<engine::Handle<TrelkObject>> ContentOf(SimPhone& phone) {
    // The first content system that holds any object wins, and empty ones are passed over. The
    // returned handles may be empty themselves, so callers test each one before use.
    for (const auto& system :
         phone.Runtime().GetWorld().FindObjectsOfType<TrelkContentSystem>()) {
        if (system && system->AllObjectsCount() > 0) {
            return system->AllObjects();
        }
    }
    return {};
}

// The number is the 1-based place in the content system's order: an object called Sticker at index
// 2 becomes "Sticker 3". It keeps objects with equal names apart, and GestureCheck uses the full
// name to pair an object's state before a gesture with its state after.
std::string ContentName(const TrelkObject& object, size_t index) {
    return fmt::format("{} {}", object.GetGameObject().Name(), index + 1);
}

// Where the world point lies on the screen; nothing behind the camera or off the screen.
std::optional<engine::Vector2> OnScreen(const engine::Vector3& world) {
    engine::Camera* camera = engine::Camera::Main();
    if (camera == nullptr) {
        return std::nullopt;
    }
    const engine::Vector3 screen = camera->WorldToScreenPoint(world);
    // The right and top edges are exclusive: on a screen 1080 pixels wide, x = 1079.9 is accepted
    // and 1080.0 is not. Cutting an accepted point down to whole numbers, as DifferingShare does,
    // therefore gives a pixel inside the picture.
    if (screen.z <= 0.0f || screen.x < 0.0f || screen.y < 0.0f ||
        screen.x >= static_cast<float>(engine::Screen::Width()) ||
        screen.y >= static_cast<float>(engine::Screen::Height())) {
        return std::nullopt;
    }
    return engine::Vector2(screen.x, screen.y);
}

// A small picture for the phone's gallery: sky, sea and sand with a sun, the kind of photo a
// user picks.
void WriteGalleryPhoto(const fs::path& file) {
    constexpr int Width = 320;
    constexpr int Height = 240;
    engine::Image image(Width, Height, engine::PixelFormat::RGBA8);
    std::vector<std::uint8_t> pixels(static_cast<size_t>(Width) * Height * 4);
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            // Byte offset of the pixel, four bytes each and row after row: x = 5 in row 2 is (2 *
            // 320 + 5) * 4 = 2580. The cast to size_t comes before the multiplication, so the
            // product is not computed in int.
            const size_t at = (static_cast<size_t>(y) * Width + x) * 4;
            // Rows are bottom-up: sand at the bottom, then sea, then sky.
            std::array<int, 3> rgb = y < 70 ? std::array{230, 200, 140}
                                     : y < 130 ? std::array{30, 110, 170}
                                               : std::array{120, 190, 240};
            // The sun is a disc of radius 28 around (230, 190). Comparing squares avoids a root: a
            // pixel 20 right and 15 up gives 400 + 225 = 625, below 784, so it is painted. The
            // disc spans rows 163 to 217 and so lies wholly in the sky, which starts at row 130.
            const int dx = x - 230;
            const int dy = y - 190;
            if (dx * dx + dy * dy < 28 * 28) {
                rgb = {255, 210, 60};
            }
            pixels[at] = static_cast<std::uint8_t>(rgb[0]);
            pixels[at + 1] = static_cast<std::uint8_t>(rgb[1]);
            pixels[at + 2] = static_cast<std::uint8_t>(rgb[2]);
            pixels[at + 3] = 255;
        }
    }
    fs::create_directories(file.parent_path());
    engine::SavePngFile(file, engine::Image(Width, Height, engine::PixelFormat::RGBA8,
                                            std::move(pixels)));
}

// Null has two causes here: the module has no ARCreationManager registered, or the manager has no
// session anchor. Callers treat both as "no anchor". The pointer is borrowed from the phone's
// running module, so use it at once and do not keep it past the phone's end.
platform::ArAnchor* SessionAnchorOf(SimPhone& phone) {
    auto* manager = phone.Runtime().Module().TryResolve<ARCreationManager>();
    return manager != nullptr ? manager->SessionAnchor() : nullptr;
}

// The share of the pixels in the window around `point` whose largest channel difference is at
// least ContentDifferenceLevels.
std::optional<double> DifferingShare(const engine::Image& screen, const engine::Image& without,
                                     engine::Vector2 point) {
    // Both pictures are read with the same offsets and four bytes a pixel, so a different size or
    // format would make the comparison meaningless or run past the end. Callers report the empty
    // result as a failed check.
    if (screen.Width() != without.Width() || screen.Height() != without.Height() ||
        screen.Format() != engine::PixelFormat::RGBA8 ||
        without.Format() != engine::PixelFormat::RGBA8) {
        return std::nullopt;
    }
    const int half = std::max(4, static_cast<int>(screen.Width() * ContentWindowShare));
    const int cx = static_cast<int>(point.x);
    const int cy = static_cast<int>(point.y);
    int differing = 0;
    int count = 0;
    const auto a = screen.Pixels();
    const auto b = without.Pixels();
    // The window is clipped to the picture, and the share is taken of the pixels that remain. With
    // a half-size of 32, a point in the corner (0, 0) is judged on 33 x 33 = 1089 pixels instead
    // of 4225, so content near an edge is not marked down for the part that is off the screen.
    for (int y = std::max(0, cy - half); y <= std::min(screen.Height() - 1, cy + half); ++y) {
        for (int x = std::max(0, cx - half); x <= std::min(screen.Width() - 1, cx + half); ++x) {
            const size_t at = (static_cast<size_t>(y) * screen.Width() + x) * 4;
            int largest = 0;
            // Alpha, the fourth byte, is left out, so a change in transparency alone does not
            // count as a visible difference.
            for (int c = 0; c < 3; ++c) {
                largest = std::max(largest, std::abs(int(a[at + c]) - int(b[at + c])));
            }
            differing += largest >= ContentDifferenceLevels ? 1 : 0;
            ++count;
        }
    }
    // Reached when the whole window lies outside the picture. Without this test the division below
    // would be by zero.
    if (count == 0) {
        return std::nullopt;
    }
    return static_cast<double>(differing) / count;
}

// The trelk-record tool of the same build, beside this executable's folder.
fs::path TrelkRecordTool() {
    // Linux keeps this link to the running executable, so the tool is found whatever the current
    // folder is. A failure gives an empty path, which RecordChecks reports as a failed check.
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        return {};
    }
    // Two parents up and down again: /build/apps/trelk-sim/trelk-sim leads to
    // /build/apps/trelk-record/trelk-record. The layout of the build folders is therefore part of
    // what this function relies on.
    const fs::path tool = self.parent_path().parent_path() / "trelk-record" / "trelk-record";
    return fs::exists(tool, error) ? tool : fs::path();
}

// Runs `trelk-record validate FILE`; its first line of output, and whether it said OK.
std::pair<bool, std::string> ValidateWithTool(const fs::path& tool, const fs::path& file) {
    // Standard error is joined to standard output, so the tool's complaints end up in the check's
    // detail together with its normal output.
    const std::string command =
        "'" + tool.string() + "' validate '" + file.string() + "' 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {false, "cannot run " + tool.string()};
    }
    std::string out;
    std::array<char, 512> buffer{};
    // fgets hands over at most 511 characters at a time, so a longer line arrives in pieces;
    // appending them in order restores it. The loop runs until the tool closes its output, so
    // pclose below does not leave it writing into a closed pipe.
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
        out += buffer.data();
    }
    const int status = pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    // Both signs are needed: a zero exit status and the text OK somewhere in the output. The text
    // returned is the whole output with its trailing line breaks cut off.
    return {status == 0 && out.find("OK") != std::string::npos, out};
}

// What the host handed on and what the backend gives back for the published trelk, kept in the
// output folder: the record handed to the host, the record as the backend returns it, and every
// file of the upload.
struct PublishedTrelk {
    std::string TrelkId;
    fs::path HandedRecord;
    fs::path BackendRecord;
    std::vector<std::pair<std::string, fs::path>> Files;
    std::string Error;
};

// Saves what can be had before it asks for more: the handed record and the upload's files are kept
// even when the upload failed, and only then is the backend asked. On any failure Error is set and
// BackendRecord stays empty, which RecordChecks and LikeCheck both look at.
PublishedTrelk KeepPublished(const UploadRecord& upload, const RunEnvironment& env) {
    PublishedTrelk kept;
    kept.TrelkId = upload.Result.TrelkId;
    kept.HandedRecord = env.Out / "record-handed-to-host.json";
    // The stream is a temporary, so it is closed at the end of this statement. The file is
    // therefore complete before trelk-record reads it later on.
    std::ofstream(kept.HandedRecord, std::ios::binary | std::ios::trunc) << upload.RecordJson;
    const fs::path files = env.Out / "files";
    fs::create_directories(files);
    for (const auto& [part, path] : upload.Result.Files) {
        const fs::path copy = files / (part + path.extension().string());
        std::error_code error;
        fs::copy_file(path, copy, fs::copy_options::overwrite_existing, error);
        // When the copy fails, the original path is kept in its place, so the video checks still
        // have a file to open. The part name is kept beside the path because the checks find the
        // sweep video by the part previewVideo.
        kept.Files.emplace_back(part, error ? path : copy);
    }
    if (!upload.Result.Uploaded) {
        kept.Error = upload.Result.Error;
        return kept;
    }
    httplib::Client client(env.Origin);
    const httplib::Result answer =
        client.Get(env.ApiVersion + "posts/spray/" + upload.Result.TrelkId + "/",
                   httplib::Headers{{"Authorization", "Bearer " + env.Token}});
    if (!answer || answer->status != 200) {
        kept.Error = answer ? fmt::format("the backend answered {}", answer->status)
                            : "the backend did not answer";
        return kept;
    }
    kept.BackendRecord = env.Out / "record-from-backend.json";
    std::ofstream(kept.BackendRecord, std::ios::binary | std::ios::trunc) << answer->body;
    return kept;
}

// Gathers facts during the run and judges them afterwards. It holds the scenario and the
// environment by reference, so both must outlive it. Facts are filed by phone name, and those of
// screenshots by shot name as well, so these names have to be unique for the checks to pair the
// right things.
class DemoRun {
public:
    DemoRun(const Scenario& scenario, SimEnvironment& environment, bool progressBars)
        : _scenario(scenario), _environment(environment), _bars(progressBars) {}

    RunResult Play() {
        RunEnvironment env = _environment.Environment();
        // The progress bar rewrites one console line in place, and event lines printed in between
        // would tear it apart. Events are therefore printed just when there is no bar.
        env.PrintEvents = !_bars;
        RunHooks hooks;
        // The phase is opened or closed first, so that the time taken by the snapshots falls into
        // the phase the step belongs to. The states read here are kept in members because the hook
        // after the step needs them to build the before and after pair.
        hooks.BeforeStep = [this](SimPhone& phone, const ScenarioStep& step, size_t index) {
            OnStep(phone.Setup().Name, step, index);
            if (IsGesture(step)) {
                _beforeGesture = Snapshot(phone);
            }
            if (IsTextChoice(step)) {
                _textBefore = LastText(phone);
            }
        };
        // A phase step does no work of its own, so it does not advance the bar. Facts are read
        // after the step, when its effect can be seen; for a colour choice the pressed item's
        // colour is read now as well, while the phone and its view still exist.
        hooks.AfterStep = [this](SimPhone& phone, const ScenarioStep& step, size_t) {
            _phaseDone += step.Kind == StepKind::Phase ? 0 : 1;
            Observe(phone, step);
            if (IsGesture(step)) {
                _gestures.push_back({phone.Setup().Name, &step, _beforeGesture, Snapshot(phone)});
            }
            if (IsTextChoice(step)) {
                _textChoices.push_back({&step, _textBefore, LastText(phone), PressedColor(phone, step)});
            }
        };
        // The last moment at which the phone's objects can be read. Content is recorded in the
        // content system's order with empty handles left out; ContentPoseChecks later pairs two
        // phones' lists by position, so this order matters.
        hooks.PhoneEnded = [this](SimPhone& phone) {
            PhoneFacts& facts = _facts[phone.Setup().Name];
            facts.GalleryPictures = GalleryPictures(phone.Setup().Folder / "device" / "Albums");
            const auto content = ContentOf(phone);
            for (size_t i = 0; i < content.size(); ++i) {
                if (content[i]) {
                    const engine::Transform& transform = content[i]->GetTransform();
                    facts.Content.push_back(
                        {ContentName(*content[i], i),
                         phone.RoomPoseOf(transform.Position(), transform.Rotation())});
                }
            }
            for (const auto& system :
                 phone.Runtime().GetWorld().FindObjectsOfType<TrelkContentSystem>()) {
                for (const auto& sticker : system ? system->Stickers()
                                                  : std::vector<engine::Handle<
                                                        TrelkStickerSpriteStickerObject>>{}) {
                    if (sticker && sticker->SpriteStickerContent() != nullptr) {
                        facts.StickerThemes.push_back(
                            sticker->SpriteStickerContent()->StickerTheme.value_or("(none)"));
                    }
                }
            }
            if (platform::ArAnchor* anchor = SessionAnchorOf(phone)) {
                const engine::Transform& transform = anchor->GetTransform();
                _facts[phone.Setup().Name].AnchorInRoom =
                    phone.RoomPoseOf(transform.Position(), transform.Rotation());
            }
            // Without this the phone's last phase would stay open until the next phone's first
            // step and would take in the time between the phones, and the last phone's final phase
            // would get no times at all.
            ClosePhase(phone.GameTime());
        };
        // The clock starts before the photo is written and stops when the runner returns, so the
        // reported wall time covers the phones but not the judging, which decodes videos and asks
        // the backend.
        _wallStart = Clock::now();
        // The photo the user picks from the gallery.
        WriteGalleryPhoto(env.Out / "gallery" / "photo.png");
        // Points the scenario's folder at the output folder, under which the gallery photo has
        // just been written. This is done on the local copy of the environment record, before the
        // runner is built from it.
        env.ScenarioFolder = env.Out;
        ScenarioRunner runner(_scenario, env, hooks);
        RunResult result = runner.Run();
        _wallSeconds = std::chrono::duration<double>(Clock::now() - _wallStart).count();
        if (_bars) {
            fmt::print("\n");
        }
        return result;
    }

    // The checks that the run's facts allow; each can fail.
    std::vector<Check> Judge(const RunResult& result) {
        // Emptied first so that a second call would not list the same entries twice.
        _notRun.clear();
        std::vector<Check> checks;
        checks.push_back(
            {"the scenario ran to its end", result.Completed,
             result.Completed ? "every step of every phone ran" : result.Failure});
        // Visits the phones that left facts, in the order of their names, since the map is sorted.
        // A phone that did not get far enough to record anything adds no anchor check; the first
        // check above already shows that the run stopped early.
        for (const auto& [phone, facts] : _facts) {
            AnchorChecks(phone, facts, checks);
        }
        for (const ScreenshotRecord& shot : result.Screenshots) {
            ScreenshotCheck(shot, checks);
        }
        for (const ScenarioPhone& phone : _scenario.Phones) {
            GalleryCheck(phone, checks);
        }
        for (const Gesture& gesture : _gestures) {
            GestureCheck(gesture, checks);
        }
        for (const TextChoice& choice : _textChoices) {
            TextChoiceCheck(choice, checks);
        }
        for (const auto& [phone, facts] : _facts) {
            // A phone without sticker themes gets no check instead of a failed one, because a
            // scenario may place no stickers at all. With stickers, the set drops repeats: three
            // stickers with the themes a, a and b count as two themes.
            if (facts.StickerThemes.empty()) {
                continue;
            }
            std::set<std::string> themes(facts.StickerThemes.begin(), facts.StickerThemes.end());
            checks.push_back({fmt::format("phone {}'s trelk has stickers from two themes", phone),
                              themes.size() >= 2,
                              fmt::format("{} stickers, themes: {}", facts.StickerThemes.size(),
                                          fmt::join(themes, ", "))});
        }
        ContentPoseChecks(checks, _notRun);
        if (result.Uploads.empty()) {
            _notRun.push_back({"the record the host received reads back with the module's reader "
                               "and trelk-record validate",
                               "no record was handed to the host in this run"});
            _notRun.push_back({"the sweep video decodes to the expected size and about 10 s",
                               "no trelk was published in this run"});
        } else {
            // Must come before the four kinds of check below, which read _published. The last
            // upload is the one judged when there were several. The phones have finished by now,
            // so the backend's copy already includes what later phones did to the trelk.
            _published = KeepPublished(result.Uploads.back(), _environment.Environment());
            RecordChecks(result.Uploads.back(), checks);
            VideoCheck(result.Uploads.back(), checks);
            for (const ScreenshotRecord& shot : result.Screenshots) {
                VideoShownCheck(shot, checks);
            }
            LikeCheck(checks);
        }
        const bool leaked = _environment.Log()->SawSecret();
        checks.push_back({"the auth token is in none of the module's log lines", !leaked,
                          leaked ? "the token reached the log (masked in log.txt)"
                                 : "searched every line of log.txt"});
        return checks;
    }

    [[nodiscard]] const std::vector<PhaseTiming>& Phases() const { return _phases; }
    // Valid after Judge.
    [[nodiscard]] const std::vector<NotRun>& ChecksNotRun() const { return _notRun; }
    [[nodiscard]] double WallSeconds() const { return _wallSeconds; }
    // Valid after Judge: the published trelk's files kept in the output folder, each with what
    // it is.
    [[nodiscard]] std::vector<std::pair<fs::path, std::string>> PublishedFiles() const {
        std::vector<std::pair<fs::path, std::string>> files;
        if (!_published.HandedRecord.empty()) {
            files.emplace_back(_published.HandedRecord, "the record handed to the host");
        }
        if (!_published.BackendRecord.empty()) {
            files.emplace_back(_published.BackendRecord, "the record as the backend returns it");
        }
        for (const auto& [part, path] : _published.Files) {
            files.emplace_back(path, part == "previewVideo"
                                         ? std::string("the sweep video, upload part previewVideo")
                                         : "upload part " + part);
        }
        return files;
    }

private:
    void OnStep(const std::string& phone, const ScenarioStep& step, size_t index) {
        const double now = engine::Time::GetTime();
        // A phase opens at a phase step, at the very first step, or when the phone changes. The
        // last two cases cover a scenario whose phone begins without a phase step; the phase is
        // then named after the phone, for example "phone B".
        if (step.Kind == StepKind::Phase || _phases.empty() || _phases.back().Phone != phone) {
            ClosePhase(now);
            PhaseTiming phase;
            phase.Phone = phone;
            phase.Name = step.Kind == StepKind::Phase ? step.Name : "phone " + phone;
            // The steps up to the next phase.
            const ScenarioPhone* owner = nullptr;
            for (const ScenarioPhone& p : _scenario.Phones) {
                owner = p.Name == phone ? &p : owner;
            }
            // Counts from the step after this one up to the next phase step or the end of the
            // phone's list. If phase steps stand at 0 and 6, the phase opened at 0 gets the five
            // steps 1 to 5.
            for (size_t i = index + 1; owner != nullptr && i < owner->Steps.size() &&
                                       owner->Steps[i].Kind != StepKind::Phase;
                 ++i) {
                ++phase.Steps;
            }
            _phases.push_back(phase);
            _phaseWall = Clock::now();
            _phaseGame = now;
            _phaseDone = 0;
            if (!_bars) {
                fmt::print("phase: {} ({} steps)\n", phase.Name, phase.Steps);
                std::fflush(stdout);
            }
        }
        if (_bars) {
            const PhaseTiming& phase = _phases.back();
            const size_t total = std::max<size_t>(1, phase.Steps);
            // Whole-number share of 30 marks: 4 of 12 steps done gives 30 * 4 / 12 = 10. The
            // minimum keeps the count at 30 or below, since the second string's length, 30 -
            // filled, is unsigned and would wrap; the maximum above keeps a phase without steps
            // from dividing by zero.
            const size_t filled = 30 * std::min(_phaseDone, total) / total;
            // The carriage return puts the cursor back at the start of the line. Name and action
            // are padded to fixed widths so that a short text covers what a longer one left
            // behind.
            fmt::print("\r{:<34} [{}{}] {}/{} {:<14}", phase.Name.substr(0, 34),
                       std::string(filled, '#'), std::string(30 - filled, '.'), _phaseDone,
                       phase.Steps, step.Action);
            std::fflush(stdout);
        }
    }

    void ClosePhase(double gameNow) {
        // Makes closing harmless to repeat. The end of a phone closes its last phase, and the next
        // phone's first step asks again; by then _phaseClosed equals the number of phases, so the
        // times already stored are not overwritten.
        if (_phases.empty() || _phaseClosed == _phases.size()) {
            return;
        }
        PhaseTiming& phase = _phases.back();
        phase.WallSeconds = std::chrono::duration<double>(Clock::now() - _phaseWall).count();
        phase.GameSeconds = gameNow - _phaseGame;
        _phaseClosed = _phases.size();
        if (_bars) {
            // The ten blanks at the end wipe out what remains of the action text from the last
            // redraw, and the line break leaves the finished bar standing above the next one.
            fmt::print("\r{:<34} [{}] {}/{} {:.1f} s{:<10}\n", phase.Name.substr(0, 34),
                       std::string(30, '#'), _phaseDone, phase.Steps, phase.WallSeconds, "");
        } else {
            fmt::print("phase done: {} in {:.1f} s\n", phase.Name, phase.WallSeconds);
        }
        std::fflush(stdout);
    }

    void Observe(SimPhone& phone, const ScenarioStep& step) {
        PhoneFacts& facts = _facts[phone.Setup().Name];
        // Only the first tap counts, as that is the one the session anchor is judged against;
        // later taps do other things and would move the aim.
        if (step.Kind == StepKind::Tap && !facts.CameraAtTap) {
            facts.CameraAtTap = phone.ArDevice().CameraRoomPose();
        }
        if (step.Kind != StepKind::Screenshot) {
            return;
        }
        // A screenshot with content is judged where the content stands; one before any content
        // where the session anchor (and the reticle locked on it) stands.
        // The video player covers the whole screen: that screenshot is judged by the video. The
        // captured photo's view shows the photo over the live picture: what it shows is judged
        // by the photo saved to the gallery.
        for (const auto& view :
             phone.Runtime().GetWorld().FindObjectsOfType<engine::View>(true)) {
            if (view && view->IsVisible()) {
                if (view->GetGameObject().Name() == VideoPlayerObjects::View) {
                    // The early return leaves this shot without a content or anchor entry, so
                    // ScreenshotCheck passes over it and VideoShownCheck takes it up instead.
                    facts.VideoShots.insert(step.Shot);
                    return;
                }
                if (view->GetGameObject().Name() == "PhotoCapturedView") {
                    return;
                }
            }
        }
        const auto content = ContentOf(phone);
        std::vector<engine::GameObject*> judged;
        if (!content.empty()) {
            // Creates the entry even when no object turns out to be on the screen. The difference
            // matters: an empty list makes ScreenshotCheck fail with "none of it is on the
            // screen", while a missing entry would make it skip the shot.
            auto& points = facts.ContentOnScreen[step.Shot];
            for (size_t i = 0; i < content.size(); ++i) {
                if (!content[i]) {
                    continue;
                }
                // Added before the test for being on the screen: an object whose centre lies
                // outside may still reach into the picture, and its renderers have to be off in
                // the comparison frame too.
                judged.push_back(&content[i]->GetGameObject());
                if (auto point = OnScreen(content[i]->GetTransform().Position())) {
                    points.emplace_back(ContentName(*content[i], i), *point);
                }
            }
        } else if (platform::ArAnchor* anchor = SessionAnchorOf(phone)) {
            if (auto point = OnScreen(anchor->GetTransform().Position())) {
                facts.AnchorOnScreen[step.Shot] = *point;
            }
            // The anchor gives the place to look at, but the reticle's renderers are what is
            // switched off, so the check shows that the reticle is drawn there.
            if (auto target = phone.Runtime().GetWorld().FindObjectOfType<ARFocalTarget>()) {
                judged.push_back(&target->GetGameObject());
            }
        }
        if (!judged.empty()) {
            const fs::path file = _environment.Environment().Out / "screenshots" /
                                  fmt::format("{}-{}-without.png", phone.Setup().Name, step.Shot);
            if (DrawWithout(phone, judged, file)) {
                facts.Without[step.Shot] = file;
            }
        }
    }

    // The frame just drawn, drawn again with the renderers of `objects` (and their children)
    // off, saved as `file`; the renderers are switched back on and the frame drawn once more, so
    // the run goes on as it was.
    static bool DrawWithout(SimPhone& phone, const std::vector<engine::GameObject*>& objects,
                            const fs::path& file) {
        engine::RenderPipeline* pipeline = phone.Runtime().Pipeline();
        if (pipeline == nullptr) {
            return false;
        }
        std::vector<engine::Handle<engine::Renderer>> off;
        for (engine::GameObject* object : objects) {
            for (auto& renderer : object->GetComponentsInChildren<engine::Renderer>()) {
                // Just the renderers found switched on are remembered, so those that were off
                // before stay off afterwards. It also keeps a renderer from being listed twice
                // when one judged object is a child of another, as it is already off when it is
                // met again.
                if (renderer && renderer->Enabled()) {
                    renderer->SetEnabled(false);
                    off.push_back(renderer);
                }
            }
        }
        pipeline->RenderFrame();
        engine::SavePngFile(file, phone.Screen());
        for (auto& renderer : off) {
            if (renderer) {
                renderer->SetEnabled(true);
            }
        }
        pipeline->RenderFrame();
        return true;
    }

    void AnchorChecks(const std::string& phone, const PhoneFacts& facts,
                      std::vector<Check>& checks) const {
        // A phone that never tapped did not aim at anything, so there is nothing to judge.
        if (!facts.CameraAtTap) {
            return;
        }
        Check check;
        check.Name = fmt::format(
            "phone {}'s session anchor stands on the floor where the reticle aimed ({} cm, {} "
            "degrees upright)",
            phone, AnchorDistanceLimit * 100.0f, AnchorAngleLimit);
        const platform::Pose eye = *facts.CameraAtTap;
        const engine::Vector3 forward = eye.Forward();
        if (!facts.AnchorInRoom) {
            check.Detail = "no session anchor was made";
        } else if (forward.y >= -1e-4f) {
            check.Detail = "the camera did not look down at the floor when the user tapped";
        } else {
            // Follows the view ray down to the floor, which is the plane y = 0 in room space. From
            // (0, 1.5, 0) looking along (0, -0.6, 0.8) the factor is -1.5 / -0.6 = 2.5, so the
            // user aimed at (0, 0, 2). The branch above has ruled out rays that are level or point
            // upwards, for which this division would give a huge or backward distance.
            const engine::Vector3 aimed = eye.position + forward * (-eye.position.y / forward.y);
            const float distance = engine::Vector3::Distance(facts.AnchorInRoom->position, aimed);
            const float tilt = engine::Vector3::Angle(facts.AnchorInRoom->Up(),
                                                      engine::Vector3::Up());
            check.Held = distance <= AnchorDistanceLimit && tilt <= AnchorAngleLimit;
            check.Detail = fmt::format(
                "aimed at ({:.3f}, {:.3f}, {:.3f}), anchor at ({:.3f}, {:.3f}, {:.3f}): {:.2f} "
                "cm away, {:.2f} degrees from upright",
                aimed.x, aimed.y, aimed.z, facts.AnchorInRoom->position.x,
                facts.AnchorInRoom->position.y, facts.AnchorInRoom->position.z, distance * 100.0f,
                tilt);
        }
        checks.push_back(check);
    }

    void ScreenshotCheck(const ScreenshotRecord& shot, std::vector<Check>& checks) const {
        auto facts = _facts.find(shot.Phone);
        if (facts == _facts.end()) {
            return;
        }
        std::vector<std::pair<std::string, engine::Vector2>> points;
        std::string what;
        // Content is preferred over the anchor, and a shot with neither gets no check. That is the
        // case for shots of the video player and of the captured photo's view, where Observe
        // returns before it records a place.
        if (auto content = facts->second.ContentOnScreen.find(shot.Name);
            content != facts->second.ContentOnScreen.end()) {
            points = content->second;
            what = "the trelk's content where each object stands";
        } else if (auto anchor = facts->second.AnchorOnScreen.find(shot.Name);
                   anchor != facts->second.AnchorOnScreen.end()) {
            points.emplace_back("the session anchor", anchor->second);
            what = "the locked reticle where the session anchor stands";
        } else {
            return;
        }
        Check check;
        check.Name = fmt::format(
            "phone {}'s screenshot \"{}\" shows {} (at least {:.0f}% of the pixels within {:.0f}% "
            "of the screen's width differ by {} levels or more from the same frame drawn without "
            "it)",
            shot.Phone, shot.Name, what, ContentPixelShare * 100.0, ContentWindowShare * 100.0,
            ContentDifferenceLevels);
        if (points.empty()) {
            check.Detail = "none of it is on the screen";
            checks.push_back(check);
            return;
        }
        const auto without = facts->second.Without.find(shot.Name);
        if (without == facts->second.Without.end()) {
            check.Detail = "the frame could not be drawn again without it";
            checks.push_back(check);
            return;
        }
        try {
            const engine::Image screen = LoadPng(shot.Screen);
            const engine::Image drawnWithout = LoadPng(without->second);
            // From here on the result is the conjunction over the points: each object has to reach
            // the share by itself, and the loop goes on after a miss so that the detail lists a
            // figure for every object.
            check.Held = true;
            std::vector<std::string> parts;
            for (const auto& [name, point] : points) {
                const std::optional<double> share = DifferingShare(screen, drawnWithout, point);
                if (!share) {
                    check.Held = false;
                    parts.push_back(name + ": the pictures differ in size or format");
                    continue;
                }
                check.Held = check.Held && *share >= ContentPixelShare;
                parts.push_back(fmt::format("{} at ({:.0f}, {:.0f}): {:.1f}%", name, point.x,
                                            point.y, *share * 100.0));
            }
            check.Detail = fmt::format("{}", fmt::join(parts, "; "));
        } catch (const std::exception& error) {
            check.Held = false;
            check.Detail = error.what();
        }
        checks.push_back(check);
    }

    // The record handed to the host reads back with the module's reader of the published form,
    // the backend's copy with the module's reader of the backend's form, and both pass
    // trelk-record validate.
    void RecordChecks(const UploadRecord& upload, std::vector<Check>& checks) const {
        Check check;
        check.Name = "the record the host received reads back with the module's reader and "
                     "trelk-record validate, and so does the backend's copy";
        std::vector<std::string> parts;
        // Starts as held and is cleared by whichever part fails; the parts after a failure still
        // run, so one report shows what each reader and the tool said.
        check.Held = true;
        try {
            const TrelkData record = FromPublishedJson(upload.RecordJson);
            // The record's lists are optional, and an absent one counts as 0 in the detail text.
            const auto count = [](const auto& list) { return list ? list->size() : 0; };
            parts.push_back(fmt::format("module reader: published form read ({} stickers, {} "
                                        "texts, {} photos, cloud anchor {})",
                                        count(record.StickersInformation),
                                        count(record.StickersTextInformation),
                                        count(record.ImportedImages),
                                        record.CloudAnchorId.value_or("(none)")));
        } catch (const std::exception& error) {
            check.Held = false;
            parts.push_back(std::string("module reader refused the handed record: ") +
                            error.what());
        }
        if (!_published.Error.empty()) {
            check.Held = false;
            parts.push_back("backend: " + _published.Error);
        } else {
            try {
                const auto envelope = FromJson<WebResponse<TrelkDetailData>>(
                    ReadFileText(_published.BackendRecord));
                // The envelope may parse and still lack its data or the record inside, so both are
                // tested; a readable answer without a record fails the check.
                const bool same = envelope.Data && envelope.Data->TrelkData;
                check.Held = check.Held && same;
                parts.push_back(same ? "module reader: backend form read"
                                     : "the backend's answer holds no record");
            } catch (const std::exception& error) {
                check.Held = false;
                parts.push_back(std::string("module reader refused the backend's record: ") +
                                error.what());
            }
        }
        const fs::path tool = TrelkRecordTool();
        if (tool.empty()) {
            check.Held = false;
            parts.push_back("trelk-record is not built beside trelk-sim");
        } else {
            for (const fs::path& file : {_published.HandedRecord, _published.BackendRecord}) {
                // The backend's copy is missing when the upload or the request failed. That has
                // already failed the check above, so running the tool on an empty path would add
                // nothing.
                if (file.empty()) {
                    continue;
                }
                const auto [ok, said] = ValidateWithTool(tool, file);
                check.Held = check.Held && ok;
                parts.push_back(fmt::format("trelk-record validate {}: {}",
                                            file.filename().string(), said));
            }
        }
        check.Detail = fmt::format("{}", fmt::join(parts, "; "));
        checks.push_back(check);
    }

    // A like pressed on a later phone put the trelk into the user's collection on the backend.
    void LikeCheck(std::vector<Check>& checks) const {
        const ScenarioStep* like = nullptr;
        // Starts at the second phone, since the first one is the maker. If several presses match,
        // the last one is kept, and it lends the check its name.
        for (size_t p = 1; p < _scenario.Phones.size(); ++p) {
            for (const ScenarioStep& step : _scenario.Phones[p].Steps) {
                if (step.Kind == StepKind::Press && step.Control.ends_with("LikeToggle")) {
                    like = &step;
                }
            }
        }
        if (like == nullptr || _published.BackendRecord.empty()) {
            return;
        }
        Check check;
        check.Name = like->Where + ": the like put the trelk into the user's collection";
        const RunEnvironment env = _environment.Environment();
        // Asks the backend again instead of reading the kept copy, so the answer is its state at
        // the moment of judging. A refused request, an unreadable body or an answer without data
        // leaves the check failed with its own reason.
        httplib::Client client(env.Origin);
        const httplib::Result answer =
            client.Get(env.ApiVersion + "posts/spray/" + _published.TrelkId + "/",
                       httplib::Headers{{"Authorization", "Bearer " + env.Token}});
        if (!answer || answer->status != 200) {
            check.Detail = "the backend did not give the trelk back";
        } else {
            try {
                const auto envelope = FromJson<WebResponse<TrelkDetailData>>(answer->body);
                check.Held = envelope.Data && envelope.Data->IsCollected;
                check.Detail = envelope.Data
                                   ? fmt::format("is_collected {}, collection_count {}",
                                                 envelope.Data->IsCollected,
                                                 envelope.Data->CollectionCount)
                                   : "the answer holds no detail";
            } catch (const std::exception& error) {
                check.Detail = error.what();
            }
        }
        checks.push_back(check);
    }

    // The sweep video the host uploaded decodes, every frame, to the size the photosphere's
    // recording settings encode at, and lasts about 10 s; the record's entry gives the length
    // and the screen's shape (width = screen width x its height / screen height), not the
    // encoded size.
    void VideoCheck(const UploadRecord& upload, std::vector<Check>& checks) const {
        Check check;
        check.Name = fmt::format("the sweep video decodes to the size of the photosphere's "
                                 "recording settings and lasts {} to {} s, as its record says",
                                 VideoSecondsLow, VideoSecondsHigh);
        std::optional<fs::path> file;
        for (const auto& [part, path] : _published.Files) {
            if (part == "previewVideo") {
                file = path;
            }
        }
        TrelkData record;
        // A record that cannot be read leaves Video empty and ends in the branch below. The reason
        // for the refusal is not lost: RecordChecks reads the same text and reports the reader's
        // message.
        try {
            record = FromPublishedJson(upload.RecordJson);
        } catch (const std::exception&) {
        }
        if (!file || !record.Video) {
            check.Detail = "the record names no video";
            checks.push_back(check);
            return;
        }
        int encodedWidth = 0;
        int encodedHeight = 0;
        try {
            const nlohmann::json parsed = engine::JsonReader::Parse(
                ReadFileText(_environment.Environment().Settings / "VideoRecordingSettings" /
                             "Photosphere.json"));
            const engine::JsonReader settings(parsed);
            encodedWidth = settings.Get("videoWidth").Int(1, 8192);
            encodedHeight = settings.Get("videoHeight").Int(1, 8192);
        } catch (const std::exception& error) {
            check.Detail = std::string("the photosphere's recording settings cannot be read: ") +
                           error.what();
            checks.push_back(check);
            return;
        }
        const int screenWidth = _scenario.ScreenWidth;
        const int screenHeight = _scenario.ScreenHeight;
        // Whole-number arithmetic, rounding down: on a screen of 1080 x 2400 with a recorded
        // height of 1280 this gives 1080 * 1280 / 2400 = 576. The record's width is compared with
        // this, while the file's own width is compared with the recording settings.
        const int recordWidth = screenWidth * record.Video->Height / screenHeight;
        try {
            auto decoder = platform::VideoDecoder::OpenFile(*file);
            platform::VideoFrame frame;
            double last = 0.0;
            // Reads to the end so that a file broken halfway is noticed, not just one with a bad
            // header. Times are enough here, so the callback answers false throughout;
            // VideoShownCheck answers true from the frame whose pixels it needs.
            while (decoder->ReadFrame(frame, [](double, std::int64_t) { return false; })) {
                last = frame.Time;
            }
            const platform::VideoInfo& info = decoder->Info();
            // Some files state no duration; the time of the last frame read then stands in for it.
            const double seconds = info.DurationSeconds > 0.0 ? info.DurationSeconds : last;
            const double recordSeconds = record.Video->Duration / 1000.0;
            // All conditions must hold together. The record gives milliseconds, so an entry of
            // 10200 is 10.2 s and agrees with a file of 10.0 s, as the two may lie up to 0.5 s
            // apart.
            check.Held = info.Width == encodedWidth && info.Height == encodedHeight &&
                         record.Video->Width == recordWidth &&
                         record.Video->Height == encodedHeight && seconds >= VideoSecondsLow &&
                         seconds <= VideoSecondsHigh && std::fabs(seconds - recordSeconds) <= 0.5;
            check.Detail = fmt::format(
                "{}: {} x {} (settings {} x {}), {:.2f} s, {} frames decoded; the record: {} x {} "
                "(the {} x {} screen's shape: {} x {}), {} ms",
                file->filename().string(), info.Width, info.Height, encodedWidth, encodedHeight,
                seconds, decoder->FramesRead(), record.Video->Width, record.Video->Height,
                screenWidth, screenHeight, recordWidth, encodedHeight, record.Video->Duration);
        } catch (const std::exception& error) {
            check.Detail = std::string("the video does not decode: ") + error.what();
        }
        checks.push_back(check);
    }

    static std::vector<fs::path> GalleryPictures(const fs::path& albums) {
        std::vector<fs::path> pictures;
        std::error_code error;
        // The error code forms do not throw, so a phone that never saved anything, and so has no
        // albums folder, yields an empty list.
        for (fs::recursive_directory_iterator it(albums, error), end; !error && it != end;
             it.increment(error)) {
            if (it->is_regular_file(error)) {
                pictures.push_back(it->path());
            }
        }
        // Directory iteration has no fixed order; sorting makes the result the same from run to
        // run.
        std::sort(pictures.begin(), pictures.end());
        return pictures;
    }

    // A phone whose user saved the photo it took (PhotoCapturedView's save button) has it in its
    // gallery: one picture of the screen's size that shows the trelk's content where the last
    // screenshot before the save that showed the content had it (against that screenshot's frame
    // drawn without the content; the phone stands still while it photographs).
    void GalleryCheck(const ScenarioPhone& phone, std::vector<Check>& checks) const {
        const ScenarioStep* saved = nullptr;
        for (const ScenarioStep& step : phone.Steps) {
            if (step.Kind == StepKind::Press && step.View == "PhotoCapturedView" &&
                step.Control == "SaveButton") {
                saved = &step;
            }
        }
        const auto facts = _facts.find(phone.Name);
        if (saved == nullptr || facts == _facts.end()) {
            return;
        }
        Check check;
        check.Name = fmt::format(
            "{}: the photo is in phone {}'s gallery and shows the trelk's content where the "
            "screenshot before the capture did (the same pixel test as the screenshots)",
            saved->Where, phone.Name);
        // The screenshot taken last before the save, with content judged in it.
        std::optional<std::string> shot;
        for (const ScenarioStep& step : phone.Steps) {
            // Compared by address, not by content, so an equal save step earlier in the list does
            // not end the search. This works because both loops walk the same list of steps.
            if (&step == saved) {
                break;
            }
            // The shot needs both its content places and its comparison frame, since the test
            // below reads both with at(), which throws on a missing key. Later matches replace
            // earlier ones, leaving the last shot before the save.
            if (step.Kind == StepKind::Screenshot &&
                facts->second.ContentOnScreen.contains(step.Shot) &&
                facts->second.Without.contains(step.Shot)) {
                shot = step.Shot;
            }
        }
        const std::vector<fs::path>& pictures = facts->second.GalleryPictures;
        if (pictures.size() != 1) {
            check.Detail = fmt::format("the gallery holds {} pictures, not 1", pictures.size());
        } else if (!shot) {
            check.Detail = "no screenshot with the trelk's content came before the save";
        } else {
            try {
                const engine::Image photo = engine::LoadImageFile(pictures.front());
                const engine::Image without = LoadPng(facts->second.Without.at(*shot));
                check.Held = true;
                std::vector<std::string> parts{fmt::format(
                    "{} ({} x {})", fs::relative(pictures.front(), _environment.Environment().Out)
                                        .string(),
                    photo.Width(), photo.Height())};
                for (const auto& [name, point] : facts->second.ContentOnScreen.at(*shot)) {
                    const std::optional<double> share = DifferingShare(photo, without, point);
                    // An empty share, meaning that size or format differ, fails the check. This is
                    // also how the saved photo is required to have the size of the screen.
                    check.Held = check.Held && share && *share >= ContentPixelShare;
                    parts.push_back(share ? fmt::format("{} at ({:.0f}, {:.0f}): {:.1f}%", name,
                                                        point.x, point.y, *share * 100.0)
                                          : name + ": the pictures differ in size or format");
                }
                check.Detail = fmt::format("{}", fmt::join(parts, "; "));
            } catch (const std::exception& error) {
                check.Held = false;
                check.Detail = error.what();
            }
        }
        checks.push_back(check);
    }

    // A screenshot taken while the video player played the trelk's video shows that video: the
    // screen is nearer to the published sweep video's frame at VideoShotSeconds (drawn stretched
    // over the screen, as the player draws it) than to the phone's own camera picture, by
    // VideoMatchLevels on average over the screen. The sweep starts with the camera held still,
    // so that frame stands for the first seconds of playback.
    void VideoShownCheck(const ScreenshotRecord& shot, std::vector<Check>& checks) const {
        auto facts = _facts.find(shot.Phone);
        if (facts == _facts.end() || !facts->second.VideoShots.contains(shot.Name)) {
            return;
        }
        Check check;
        check.Name = fmt::format(
            "phone {}'s screenshot \"{}\" shows the trelk's video (the screen is nearer to the "
            "published video's frame at {} s than to the phone's camera picture by {} levels or "
            "more on average)",
            shot.Phone, shot.Name, VideoShotSeconds, VideoMatchLevels);
        std::optional<fs::path> file;
        for (const auto& [part, path] : _published.Files) {
            if (part == "previewVideo") {
                file = path;
            }
        }
        if (!file || shot.Camera.empty()) {
            check.Detail = !file ? "no video was published" : "the phone had no camera picture";
            checks.push_back(check);
            return;
        }
        try {
            const engine::Image screen = LoadPng(shot.Screen);
            const engine::Image camera = LoadPng(shot.Camera);
            auto decoder = platform::VideoDecoder::OpenFile(*file);
            platform::VideoFrame frame;
            bool found = false;
            // Stops at the first frame at or after VideoShotSeconds. If the file ends earlier,
            // found stays false and the check fails with that reason.
            while (!found && decoder->ReadFrame(frame, [](double time, std::int64_t) {
                return time >= VideoShotSeconds;
            })) {
                found = frame.Time >= VideoShotSeconds;
            }
            if (!found) {
                check.Detail = "the video is shorter than that";
                checks.push_back(check);
                return;
            }
            const double toVideo = MeanDifference(screen, frame.Pixels);
            const double toCamera = MeanDifference(screen, camera);
            check.Held = toCamera - toVideo >= VideoMatchLevels;
            check.Detail = fmt::format("mean difference {:.1f} levels from the video's frame at "
                                       "{:.2f} s, {:.1f} from the camera picture",
                                       toVideo, frame.Time, toCamera);
        } catch (const std::exception& error) {
            check.Detail = error.what();
        }
        checks.push_back(check);
    }

    // The mean RGB difference of `screen` and `picture` drawn stretched over it (nearest pixel).
    static double MeanDifference(const engine::Image& screen, const engine::Image& picture) {
        // Three bytes a pixel are the least that the loop below reads. The exception is caught in
        // VideoShownCheck and becomes the detail of a failed check.
        if (screen.Width() == 0 || picture.Width() == 0 || screen.PixelBytes() < 3 ||
            picture.PixelBytes() < 3) {
            throw std::runtime_error("a picture is empty or has no colour");
        }
        double total = 0.0;
        for (int y = 0; y < screen.Height(); ++y) {
            // Scales the row by whole-number division, which cannot reach past the last row: with
            // a screen of 2400 rows and a picture of 1280, row 2399 maps to 1279. Columns are
            // mapped in the same way, and each picture steps by its own pixel size, so RGB and
            // RGBA can be compared.
            const int py = y * picture.Height() / screen.Height();
            const std::uint8_t* a = screen.Row(y);
            const std::uint8_t* b = picture.Row(py);
            for (int x = 0; x < screen.Width(); ++x) {
                const int px = x * picture.Width() / screen.Width();
                for (int c = 0; c < 3; ++c) {
                    total += std::abs(int(a[x * screen.PixelBytes() + c]) -
                                      int(b[px * picture.PixelBytes() + c]));
                }
            }
        }
        return total / (3.0 * screen.Width() * screen.Height());
    }

    // The content rebuilt on each later phone against the first phone's.
    void ContentPoseChecks(std::vector<Check>& checks, std::vector<NotRun>& notRun) const {
        // Formatted twice. This first pass fills in the limits and turns each doubled pair of
        // braces into a plain one; the second pass puts in the phone names. The text is then no
        // longer a constant, which is why fmt::runtime is needed there.
        const std::string what = fmt::format(
            "the content rebuilt on phone {{}} stands at the same room poses as on phone {{}} "
            "({} cm, {} degrees)",
            AnchorDistanceLimit * 100.0f, AnchorAngleLimit);
        if (_scenario.Phones.size() < 2) {
            notRun.push_back({fmt::format(fmt::runtime(what), "B", "A"),
                              "the scenario has no second phone"});
            return;
        }
        const std::string& first = _scenario.Phones.front().Name;
        const auto maker = _facts.find(first);
        for (size_t p = 1; p < _scenario.Phones.size(); ++p) {
            const std::string& name = _scenario.Phones[p].Name;
            Check check;
            check.Name = fmt::format(fmt::runtime(what), name, first);
            const auto finder = _facts.find(name);
            // The list sizes are compared before the poses, so the loop in the last branch can
            // index both lists with the same i.
            if (maker == _facts.end() || maker->second.Content.empty()) {
                check.Detail = "phone " + first + " made no content";
            } else if (finder == _facts.end() || finder->second.Content.empty()) {
                check.Detail = "phone " + name + " rebuilt nothing";
            } else if (finder->second.Content.size() != maker->second.Content.size()) {
                check.Detail = fmt::format("phone {} rebuilt {} objects of {}", name,
                                           finder->second.Content.size(),
                                           maker->second.Content.size());
            } else {
                check.Held = true;
                std::vector<std::string> parts;
                // Objects are paired by their place in the list, so a phone that rebuilt the same
                // objects in another order would fail. Every pair must be within both limits, and
                // the detail names each object as the first phone called it.
                for (size_t i = 0; i < maker->second.Content.size(); ++i) {
                    const ContentFact& made = maker->second.Content[i];
                    const ContentFact& found = finder->second.Content[i];
                    const float distance =
                        engine::Vector3::Distance(made.Room.position, found.Room.position);
                    const float angle = engine::Quaternion::Angle(made.Room.rotation,
                                                                  found.Room.rotation);
                    check.Held = check.Held && distance <= AnchorDistanceLimit &&
                                 angle <= AnchorAngleLimit;
                    parts.push_back(fmt::format("{}: {:.2f} cm, {:.2f} degrees", made.Name,
                                                distance * 100.0f, angle));
                }
                check.Detail = fmt::format("{}", fmt::join(parts, "; "));
            }
            checks.push_back(check);
        }
    }

    // One content object's state around a gesture.
    struct ObjectState {
        std::string Name;
        platform::Pose Room;
        // Taken from the x component of the local scale, which stands for the whole size in the
        // pinch test.
        float Scale = 1.0f;
    };
    struct Gesture {
        std::string Phone;
        // Held by pointer and read again in Judge, after the runner is gone, so the scenario's
        // steps must stay where they are until then.
        const ScenarioStep* Step = nullptr;
        std::vector<ObjectState> Before;
        std::vector<ObjectState> After;
    };

    static bool IsGesture(const ScenarioStep& step) {
        return step.Kind == StepKind::Pinch || step.Kind == StepKind::Twist ||
               step.Kind == StepKind::Drag;
    }

    static std::vector<ObjectState> Snapshot(SimPhone& phone) {
        std::vector<ObjectState> states;
        const auto content = ContentOf(phone);
        for (size_t i = 0; i < content.size(); ++i) {
            if (content[i]) {
                const engine::Transform& transform = content[i]->GetTransform();
                states.push_back({ContentName(*content[i], i),
                                  phone.RoomPoseOf(transform.Position(), transform.Rotation()),
                                  transform.LocalScale().x});
            }
        }
        return states;
    }

    // A gesture on the content did what the user meant: a pinch changed an object's scale in
    // the pinch's direction, a twist turned one by at least half the twist, a drag moved one by
    // at least 5 cm or (over the trash can) removed one.
    void GestureCheck(const Gesture& gesture, std::vector<Check>& checks) const {
        const ScenarioStep& step = *gesture.Step;
        Check check;
        check.Name = fmt::format("{}: the gesture changed the content as meant", step.Where);
        const auto before = [&](const std::string& name) -> const ObjectState* {
            for (const ObjectState& state : gesture.Before) {
                if (state.Name == name) {
                    return &state;
                }
            }
            return nullptr;
        };
        std::vector<std::string> parts;
        // A drag that leaves fewer objects than before counts as a drop on the trash can, and no
        // movement is asked for in that case.
        if (step.Kind == StepKind::Drag && gesture.After.size() < gesture.Before.size()) {
            check.Held = true;
            parts.push_back(fmt::format("{} objects became {} (dropped on the trash can)",
                                        gesture.Before.size(), gesture.After.size()));
        }
        for (const ObjectState& after : gesture.After) {
            const ObjectState* was = before(after.Name);
            if (was == nullptr) {
                continue;
            }
            if (step.Kind == StepKind::Pinch) {
                // Until below From means the fingers closed, so the object has to shrink by more
                // than 5%; otherwise it has to grow by more than 5%. From a scale of 1.0 that
                // means below 0.95 or above 1.05, which keeps small jitter from passing.
                const bool meant = step.Until < step.From ? after.Scale < was->Scale * 0.95f
                                                          : after.Scale > was->Scale * 1.05f;
                // One object that changed as meant is enough, since a gesture takes hold of one
                // object while the others stay as they are.
                check.Held = check.Held || meant;
                parts.push_back(fmt::format("{} scale {:.3f} -> {:.3f}", after.Name, was->Scale,
                                            after.Scale));
            } else if (step.Kind == StepKind::Twist) {
                const float turned = engine::Quaternion::Angle(was->Room.rotation,
                                                               after.Room.rotation);
                // The size of the twist is what counts, so a twist of -60 degrees asks for a turn
                // of at least 30.
                check.Held = check.Held || turned >= std::fabs(step.Degrees) * 0.5f;
                parts.push_back(fmt::format("{} turned {:.1f} degrees", after.Name, turned));
            } else if (gesture.After.size() >= gesture.Before.size()) {
                // Reached just when no object went away. Names carry the place in the list, so
                // after a removal "Sticker 2" may have become "Sticker 1", and comparing by name
                // would measure the distance between two different objects.
                const float moved =
                    engine::Vector3::Distance(was->Room.position, after.Room.position);
                check.Held = check.Held || moved >= 0.05f;
                parts.push_back(fmt::format("{} moved {:.1f} cm", after.Name, moved * 100.0f));
            }
        }
        check.Detail = parts.empty() ? "there was no content to change"
                                     : fmt::format("{}", fmt::join(parts, "; "));
        checks.push_back(check);
    }

    // The newest text object's record: its text, font and colour.
    struct TextState {
        std::string Text;
        std::string Font;
        engine::Color Color;
    };
    struct TextChoice {
        const ScenarioStep* Step = nullptr;
        std::optional<TextState> Before;
        std::optional<TextState> After;
        // The colour of the palette item pressed (a colour choice).
        std::optional<engine::Color> Picked;
    };

    // A press on the text tool's font button or one of its palette's colours.
    static bool IsTextChoice(const ScenarioStep& step) {
        return step.Kind == StepKind::Press && step.View == "TextToolView" &&
               (step.Control == "FontButton" || step.Control.starts_with("ColorPalette/"));
    }

    static std::optional<TextState> LastText(SimPhone& phone) {
        for (const auto& system :
             phone.Runtime().GetWorld().FindObjectsOfType<TrelkContentSystem>()) {
            // Passes over content systems without a text or whose last handle is empty. When none
            // has one, the result is empty, which TextChoiceCheck reports as "there is no text".
            if (!system || system->Texts().empty() || !system->Texts().back()) {
                continue;
            }
            const TextSticker* record = system->Texts().back()->TextStickerContent();
            if (record != nullptr) {
                return TextState{record->Text.value_or(""), record->TextFontName.value_or(""),
                                 record->TextColor};
            }
        }
        return std::nullopt;
    }

    static std::optional<engine::Color> PressedColor(SimPhone& phone, const ScenarioStep& step) {
        if (!step.Control.starts_with("ColorPalette/")) {
            return std::nullopt;
        }
        for (const auto& view : phone.Runtime().GetWorld().FindObjectsOfType<engine::View>(true)) {
            if (view && view->GetGameObject().Name() == step.View) {
                // The step's control name doubles as the path of the palette item below the view,
                // so the colour is read from the very item the step pressed.
                if (engine::Transform* item = view->GetTransform().Find(step.Control)) {
                    if (auto image = item->GetGameObject().GetComponent<engine::UiImage>()) {
                        return image->GetColor();
                    }
                }
            }
        }
        return std::nullopt;
    }

    // The font button gave the text another font; a palette item gave it that item's colour.
    void TextChoiceCheck(const TextChoice& choice, std::vector<Check>& checks) const {
        const ScenarioStep& step = *choice.Step;
        Check check;
        const bool font = step.Control == "FontButton";
        check.Name = fmt::format("{}: the text took the {} chosen", step.Where,
                                 font ? "font" : "colour");
        if (!choice.After) {
            check.Detail = "there is no text";
        } else if (font) {
            const std::string before = choice.Before ? choice.Before->Font : "";
            // Without a text before the press the old font is the empty string, so any named font
            // passes. A press that leaves the same font fails.
            check.Held = !choice.After->Font.empty() && choice.After->Font != before;
            check.Detail = fmt::format("\"{}\": font \"{}\" -> \"{}\"", choice.After->Text,
                                       before, choice.After->Font);
        } else if (!choice.Picked) {
            check.Detail = "the pressed palette item has no colour";
        } else {
            const engine::Color a = choice.After->Color;
            const engine::Color b = *choice.Picked;
            const float difference = std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g),
                                                std::fabs(a.b - b.b)});
            // One step of an 8-bit channel is about 0.0039, so 0.500 against 0.503 passes and
            // 0.500 against 0.510 fails. Alpha takes no part in the comparison.
            check.Held = difference <= 1.0f / 255.0f;
            check.Detail = fmt::format("\"{}\": colour ({:.2f}, {:.2f}, {:.2f}), the item's "
                                       "({:.2f}, {:.2f}, {:.2f})",
                                       choice.After->Text, a.r, a.g, a.b, b.r, b.g, b.b);
        }
        checks.push_back(check);
    }

    const Scenario& _scenario;
    SimEnvironment& _environment;
    // Holds the state between the two hooks of a single step, as _beforeGesture does; each new
    // step of that kind overwrites it.
    std::optional<TextState> _textBefore;
    std::vector<TextChoice> _textChoices;
    std::vector<ObjectState> _beforeGesture;
    std::vector<Gesture> _gestures;
    const bool _bars;
    std::map<std::string, PhoneFacts> _facts;
    std::vector<NotRun> _notRun;
    // Empty until Judge finds an upload. With no upload it stays empty, and PublishedFiles returns
    // an empty list.
    PublishedTrelk _published;
    std::vector<PhaseTiming> _phases;
    // The number of phases that have their final times. It is either equal to the size of _phases,
    // when nothing is open, or one less while the last phase runs.
    size_t _phaseClosed = 0;
    size_t _phaseDone = 0;
    Clock::time_point _wallStart;
    Clock::time_point _phaseWall;
    double _phaseGame = 0.0;
    double _wallSeconds = 0.0;
};

void WriteReports(const fs::path& out, const Scenario& scenario, const std::string& source,
                  const RunResult& result, const DemoRun& demo, const std::vector<Check>& checks,
                  const std::vector<std::string>& files, bool passed) {
    nlohmann::ordered_json report;
    report["command"] = "demo";
    report["scenario"] = source;
    report["name"] = scenario.Name;
    report["passed"] = passed;
    report["wallSeconds"] = demo.WallSeconds();
    report["screen"] = {scenario.ScreenWidth, scenario.ScreenHeight};
    auto& phases = report["phases"] = nlohmann::ordered_json::array();
    for (const PhaseTiming& phase : demo.Phases()) {
        phases.push_back({{"phone", phase.Phone},
                          {"name", phase.Name},
                          {"steps", phase.Steps},
                          {"wallSeconds", phase.WallSeconds},
                          {"gameSeconds", phase.GameSeconds}});
    }
    auto& list = report["checks"] = nlohmann::ordered_json::array();
    for (const Check& check : checks) {
        list.push_back({{"check", check.Name}, {"held", check.Held}, {"detail", check.Detail}});
    }
    auto& notRun = report["checksNotRun"] = nlohmann::ordered_json::array();
    for (const NotRun& item : demo.ChecksNotRun()) {
        notRun.push_back({{"check", item.what}, {"why", item.why}});
    }
    auto& leftOut = report["leftOut"] = nlohmann::ordered_json::array();
    for (const LeftOut& item : LeftOutOfTheDemo()) {
        leftOut.push_back({{"what", item.what}, {"why", item.why}});
    }
    report["files"] = files;
    auto& published = report["published"] = nlohmann::ordered_json::array();
    for (const auto& [file, what] : demo.PublishedFiles()) {
        published.push_back({{"file", fs::relative(file, out).string()}, {"what", what}});
    }
    // Merges the run's own results into the top level. An entry there with a key already set above
    // would replace it, so new keys on either side must not clash.
    report.update(RunResultJson(result, out));
    WriteJsonFile(out / "report.json", report);

    std::ofstream md(out / "report.md", std::ios::binary | std::ios::trunc);
    md << "# trelk-sim demo\n\n"
       << (passed ? "**Passed**" : "**FAILED**") << ": " << scenario.Name << " ("
       << scenario.ScreenWidth << " x " << scenario.ScreenHeight << ", "
       << fmt::format("{:.1f}", demo.WallSeconds()) << " s).\n\n";
    if (!result.Completed) {
        md << "The run stopped: " << result.Failure << "\n\n";
    }
    md << "## Phases\n\n| phone | phase | steps | wall s | game s |\n|---|---|---|---|---|\n";
    for (const PhaseTiming& phase : demo.Phases()) {
        md << fmt::format("| {} | {} | {} | {:.2f} | {:.2f} |\n", phase.Phone, phase.Name,
                          phase.Steps, phase.WallSeconds, phase.GameSeconds);
    }
    md << "\n| phone | frames | peak memory (MB) | of it held at the phone's start (MB) |\n"
       << "|---|---|---|---|\n";
    for (const PhoneTiming& timing : result.Timings) {
        md << fmt::format("| {} | {} | {:.0f} | {:.0f} |\n", timing.Phone, timing.Frames,
                          static_cast<double>(timing.PeakResidentKb) / 1024.0,
                          static_cast<double>(timing.StartResidentKb) / 1024.0);
    }
    md << "\n## Checks\n\n";
    for (const Check& check : checks) {
        md << "- " << (check.Held ? "held" : "**FAILED**") << ": " << check.Name << ". "
           << check.Detail << "\n";
    }
    md << "\nNot run (nothing in this run to judge them by):\n\n";
    for (const NotRun& item : demo.ChecksNotRun()) {
        md << "- " << item.what << ": " << item.why << "\n";
    }
    if (demo.ChecksNotRun().empty()) {
        md << "- none\n";
    }
    md << "\n## Left out of the scenario\n\n";
    for (const LeftOut& item : LeftOutOfTheDemo()) {
        md << "- " << item.what << ": " << item.why << "\n";
    }
    if (LeftOutOfTheDemo().empty()) {
        md << "- none\n";
    }
    md << "\n## Files\n\n";
    for (const auto& [file, what] : demo.PublishedFiles()) {
        md << "- " << fs::relative(file, out).string() << " (" << what << ")\n";
    }
    for (const std::string& file : files) {
        md << "- " << file << "\n";
    }
    for (const ScreenshotRecord& shot : result.Screenshots) {
        md << "- " << fs::relative(shot.Screen, out).string() << " (phone " << shot.Phone
           << ", " << shot.Name << ")\n";
    }
    md << "- report.json\n";
    // If the file could not be opened, the writes above do nothing and raise no error; this test
    // turns that into an exception, which RunDemoCommand reports with exit code 1.
    if (!md) {
        throw std::runtime_error("cannot write " + (out / "report.md").string());
    }
}

void PrintDemoUsage(std::FILE* to) {
    fmt::print(to,
               "usage: trelk-sim demo [--out DIR] [--scenario FILE] [--screen WxH] [--verbose]\n"
               "  --out DIR        where the report, screenshots and data go (default "
               "./trelk-demo)\n"
               "  --scenario FILE  play FILE instead of the built-in scenario\n"
               "  --screen WxH     the phones' screen size in pixels (default the scenario's)\n"
               "  --print-scenario print the built-in scenario and exit\n"
               "  --verbose        show the module's log lines on standard error\n");
}

}  // namespace

// Returns 0 when the run passed or just printed something on request, 1 when a check failed or the
// run threw, and 2 for bad options or a scenario that cannot be read. Arguments are handled from
// left to right, so a bad option before --help still ends with 2.
int RunDemoCommand(const std::vector<std::string>& args) {
    fs::path out = "trelk-demo";
    std::optional<fs::path> scenarioFile;
    std::optional<std::pair<int, int>> screen;
    bool verbose = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--help" || arg == "-h") {
            PrintDemoUsage(stdout);
            return 0;
        }
        if (arg == "--print-scenario") {
            fmt::print("{}", BuiltInDemoScenario());
            return 0;
        }
        if (arg == "--out" && hasValue) {
            out = args[++i];
        } else if (arg == "--scenario" && hasValue) {
            scenarioFile = args[++i];
        } else if (arg == "--screen" && hasValue) {
            int w = 0;
            int h = 0;
            char tail = 0;
            // The extra %c catches trailing text: "1080x2400" fills two fields and is accepted,
            // "1080x2400px" fills three and is refused, and "1080" fills one. The index has
            // already moved on to the value, so the message below prints the text that was
            // refused.
            if (std::sscanf(args[++i].c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 64 ||
                h < 64 || w > 8192 || h > 8192) {
                fmt::print(stderr, "trelk-sim demo: --screen takes WxH (64 to 8192), not '{}'\n",
                           args[i]);
                return 2;
            }
            screen = std::pair{w, h};
        } else if (arg == "--verbose") {
            verbose = true;
        } else {
            fmt::print(stderr, "trelk-sim demo: unknown or incomplete option '{}'\n", arg);
            PrintDemoUsage(stderr);
            return 2;
        }
    }

    Scenario scenario;
    const std::string source = scenarioFile ? scenarioFile->string() : "built-in";
    try {
        scenario = scenarioFile ? ReadScenario(ReadFileText(*scenarioFile),
                                               scenarioFile->filename().string())
                                : ReadScenario(BuiltInDemoScenario(), "demo.json");
    } catch (const std::exception& error) {
        fmt::print(stderr, "trelk-sim demo: {}\n", error.what());
        return 2;
    }
    // Has to come before the environment is built, which takes its screen size from the scenario.
    if (screen) {
        ResizeScreen(scenario, screen->first, screen->second);
    }

    // A bar that redraws itself makes sense on a terminal alone; when the output goes to a file or
    // a pipe, phases and events are printed as plain lines.
    const bool bars = isatty(STDOUT_FILENO) != 0;
    fmt::print("trelk-sim demo: {}\n", scenario.Name);
    fmt::print("output: {}\n", fs::absolute(out).string());
    std::fflush(stdout);
    try {
        // Declared before the demo so that it is destroyed after it. The demo keeps a reference to
        // it and uses its server, folders and log in Play as well as in Judge.
        SimEnvironment environment(out, scenario.ScreenWidth, scenario.ScreenHeight, verbose);
        fmt::print("devserver: {}\n", environment.Server().Origin());
        DemoRun demo(scenario, environment, bars);
        const RunResult result = demo.Play();
        const std::vector<Check> checks = demo.Judge(result);
        // An unfinished run fails whatever the checks say. The checks that could not be run do not
        // count against it and are listed separately.
        bool passed = result.Completed;
        for (const Check& check : checks) {
            passed = passed && check.Held;
        }
        // Written after Judge, so that the log includes what was logged up to then, and before the
        // reports, which list the files named here.
        const std::vector<std::string> files = WriteRunFiles(out, result, *environment.Log());
        WriteReports(out, scenario, source, result, demo, checks, files, passed);

        fmt::print("\nchecks:\n");
        for (const Check& check : checks) {
            fmt::print("  {} {}\n    {}\n", check.Held ? "held  " : "FAILED", check.Name,
                       check.Detail);
        }
        fmt::print("not run (nothing in this run to judge them by):\n");
        for (const NotRun& item : demo.ChecksNotRun()) {
            fmt::print("  - {}: {}\n", item.what, item.why);
        }
        for (const PhoneTiming& timing : result.Timings) {
            fmt::print("phone {}: {} frames, {:.1f} s, peak memory {:.0f} MB ({:.0f} MB held as "
                       "it started)\n",
                       timing.Phone, timing.Frames, timing.WallSeconds,
                       static_cast<double>(timing.PeakResidentKb) / 1024.0,
                       static_cast<double>(timing.StartResidentKb) / 1024.0);
        }
        fmt::print("demo: {} in {:.1f} s; report: {}\n", passed ? "passed" : "FAILED",
                   demo.WallSeconds(), (out / "report.md").string());
        return passed ? 0 : 1;
    } catch (const std::exception& error) {
        fmt::print(stderr, "trelk-sim demo: {}\n", error.what());
        return 1;
    }
}

}  // namespace trelk::sim
