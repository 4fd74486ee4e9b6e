/*
 * Turns a list of RGBA images into the bytes of an animated GIF, held in memory. EncodeGif checks
 * the canvas and the frames before anything is written, then opens giflib on a local vector and
 * writes the screen descriptor, the optional looping block and the frames. Index picks a frame's
 * colour table and turns its bottom-up pixels into top-down colour indices. The giflib calls
 * follow the order of the blocks in the file, and the results of the writes go through Check, so a
 * failed write ends in a GifError, not in a partial GIF.
 */
#include "platform/gif/GifEncoder.h"

#include "platform/gif/GifError.h"
#include "platform/gif/detail/Interlace.h"

#include <fmt/format.h>
#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

namespace platform {

namespace {

[[noreturn]] void Invalid(const std::string& message) {
    throw GifError(GifErrorKind::InvalidArgument, message);
}

// giflib's output callback. UserData is the vector address given to EGifOpen. giflib takes a
// return other than the requested count as a failed write, so the full count goes back.
int AppendBytes(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

// Owns giflib's encoder state, so that an exception between opening and Close still frees it. The
// vector must outlive the handle, because closing appends to it too.
class EncoderHandle {
public:
    explicit EncoderHandle(std::vector<std::uint8_t>& out) {
        int error = E_GIF_SUCCEEDED;
        _gif = EGifOpen(&out, &AppendBytes, &error);
        if (_gif == nullptr) {
            Fail(error, "cannot start the GIF");
        }
        // Selects the GIF89a signature, which the extension blocks need. It must be set before the
        // screen descriptor, because the signature is written along with that.
        EGifSetGifVersion(_gif, true);
    }
    ~EncoderHandle() {
        if (_gif != nullptr) {
            // EncodeGif gets here with a live pointer only while an exception unwinds, so a close
            // error is dropped rather than thrown on top of it.
            int ignored = 0;
            EGifCloseFile(_gif, &ignored);
        }
    }
    EncoderHandle(const EncoderHandle&) = delete;
    EncoderHandle& operator=(const EncoderHandle&) = delete;

    [[nodiscard]] GifFileType* Get() const { return _gif; }

    void Check(int result, const char* what) const {
        if (result == GIF_ERROR) {
            Fail(_gif->Error, what);
        }
    }

    void Close() {
        int error = E_GIF_SUCCEEDED;
        const int result = EGifCloseFile(_gif, &error);
        // Cleared before the result is judged: Fail throws, and the destructor would otherwise
        // close the same pointer again.
        _gif = nullptr;
        if (result == GIF_ERROR) {
            Fail(error, "cannot finish the GIF");
        }
    }

private:
    [[noreturn]] static void Fail(int error, const char* what) {
        // GifErrorString returns null for a code it does not know.
        const char* detail = GifErrorString(error);
        throw GifError(GifErrorKind::Io,
                       fmt::format("{}: {}", what, detail != nullptr ? detail : "giflib error"));
    }

    GifFileType* _gif = nullptr;
};

// Colour maps come from giflib's own allocator and have to go back through GifFreeMapObject, not
// delete.
struct MapDeleter {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using ColourMap = std::unique_ptr<ColorMapObject, MapDeleter>;

// One frame's colour indices (top-down rows, the file's order) and its colour table.
struct IndexedFrame {
    std::vector<GifPixelType> Indices;
    ColourMap Map;
    // -1 means no transparent colour, the same value giflib uses for that in its control block.
    int TransparentIndex = -1;
};

// Packs the colour into one integer, red lowest: bytes 16, 32, 48 give 0x302010. Alpha is left
// out, so pixels that differ only in alpha share a table entry.
std::uint32_t Key(const std::uint8_t* pixel) {
    return std::uint32_t{pixel[0]} | (std::uint32_t{pixel[1]} << 8) |
           (std::uint32_t{pixel[2]} << 16);
}

// Rounds each channel to its nearest cube level (adding 127 before the division) and numbers the
// cell. For 200, 100, 50 the levels are 4, 2, 1 and the index is (4 * 7 + 2) * 6 + 1 = 181. Index
// fills the table by the inverse of this formula, so the two must change together.
int CubeIndex(const std::uint8_t* pixel) {
    const int r = (pixel[0] * 5 + 127) / 255;
    const int g = (pixel[1] * 6 + 127) / 255;
    const int b = (pixel[2] * 5 + 127) / 255;
    return (r * 7 + g) * 6 + b;
}

// giflib accepts only powers of two as table sizes, so the count is rounded up: 5 used entries
// make a table of 8, and 1 makes 2.
ColourMap MakeMap(int used) {
    int size = 2;
    while (size < used) {
        size *= 2;
    }
    ColourMap map(GifMakeMapObject(size, nullptr));
    if (!map) {
        throw GifError(GifErrorKind::Io, "cannot make a GIF colour table");
    }
    // Entries that Index does not fill, such as the padding, are written as black.
    std::memset(map->Colors, 0, sizeof(GifColorType) * static_cast<std::size_t>(size));
    return map;
}

IndexedFrame Index(const engine::Image& image) {
    const int width = image.Width();
    const int height = image.Height();
    IndexedFrame frame;
    // Widened before multiplying, since the largest canvas has more pixels than an int can count.
    frame.Indices.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));

    std::unordered_map<std::uint32_t, int> exact;
    bool transparent = false;
    // Collects the distinct opaque colours, numbered from 0 as they are met. The 256th ends the
    // scan: the break leaves the row and the loop condition stops the remaining rows.
    for (int y = 0; y < height && exact.size() <= 255; ++y) {
        const std::uint8_t* row = image.Row(y);
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* pixel = row + static_cast<std::size_t>(x) * 4;
            if (pixel[3] < 128) {
                transparent = true;
            } else if (exact.emplace(Key(pixel), static_cast<int>(exact.size())).second &&
                       exact.size() > 255) {
                break;
            }
        }
    }
    const bool useCube = exact.size() > 255;
    if (!useCube) {
        for (int y = 0; y < height && !transparent; ++y) {
            const std::uint8_t* row = image.Row(y);
            for (int x = 0; x < width; ++x) {
                transparent = transparent || row[static_cast<std::size_t>(x) * 4 + 3] < 128;
            }
        }
    }
    constexpr int CubeColours = 6 * 7 * 6;
    const int colours = useCube ? CubeColours : static_cast<int>(exact.size());
    frame.TransparentIndex = transparent ? colours : -1;
    frame.Map = MakeMap(colours + (transparent ? 1 : 0));
    if (useCube) {
        for (int i = 0; i < CubeColours; ++i) {
            // Takes a cell number apart again: 181 gives levels 4, 2, 1, which become the colour
            // 204, 85, 51.
            const int r = i / 42;
            const int g = (i / 6) % 7;
            const int b = i % 6;
            frame.Map->Colors[i] = GifColorType{static_cast<GifByteType>(r * 255 / 5),
                                                static_cast<GifByteType>(g * 255 / 6),
                                                static_cast<GifByteType>(b * 255 / 5)};
        }
    } else {
        for (const auto& [key, index] : exact) {
            frame.Map->Colors[index] = GifColorType{static_cast<GifByteType>(key & 0xFF),
                                                    static_cast<GifByteType>((key >> 8) & 0xFF),
                                                    static_cast<GifByteType>((key >> 16) & 0xFF)};
        }
    }
    for (int fileRow = 0; fileRow < height; ++fileRow) {
        // Image rows run bottom-up and the file's run top-down: with 4 rows, file row 0 reads
        // image row 3.
        const std::uint8_t* row = image.Row(height - 1 - fileRow);
        GifPixelType* out = frame.Indices.data() + static_cast<std::size_t>(fileRow) * width;
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* pixel = row + static_cast<std::size_t>(x) * 4;
            int index = frame.TransparentIndex;
            if (pixel[3] >= 128) {
                // The lookup finds its key: without the cube, the first scan visited every pixel
                // with the same alpha threshold.
                index = useCube ? CubeIndex(pixel) : exact.at(Key(pixel));
            }
            out[x] = static_cast<GifPixelType>(index);
        }
    }
    return frame;
}

}  // namespace

std::vector<std::uint8_t> EncodeGif(int width, int height, std::span<const GifEncodeFrame> frames,
                                    const GifEncodeOptions& options) {
    // The file stores width and height in 16 bits each.
    if (width < 1 || height < 1 || width > 65535 || height > 65535) {
        Invalid(fmt::format("a GIF canvas cannot be {} x {} pixels", width, height));
    }
    if (frames.empty()) {
        Invalid("a GIF needs at least one frame");
    }
    // All frames are checked before the first is encoded, so a bad last frame costs no encoding
    // work.
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const GifEncodeFrame& frame = frames[i];
        if (frame.Pixels.Empty() || frame.Pixels.Format() != engine::PixelFormat::RGBA8) {
            Invalid(fmt::format("GIF frame {} is empty or not RGBA8", i));
        }
        if (frame.Left < 0 || frame.Top < 0 || frame.Left + frame.Pixels.Width() > width ||
            frame.Top + frame.Pixels.Height() > height) {
            Invalid(fmt::format("GIF frame {} ({} x {} at {}, {}) does not fit the {} x {} canvas",
                                i, frame.Pixels.Width(), frame.Pixels.Height(), frame.Left,
                                frame.Top, width, height));
        }
        // The delay is a 16-bit field in hundredths of a second, so the longest is 655.35 seconds.
        if (frame.DelayCentiseconds < 0 || frame.DelayCentiseconds > 65535) {
            Invalid(fmt::format("GIF frame {} has a delay of {} cs", i, frame.DelayCentiseconds));
        }
    }

    std::vector<std::uint8_t> out;
    // Declared after the vector it writes to, and so destroyed before it.
    EncoderHandle gif(out);
    // The null map means there is no global colour table, so each frame has to bring its own.
    gif.Check(EGifPutScreenDesc(gif.Get(), width, height, 8, 0, nullptr),
              "cannot write the GIF's screen descriptor");
    if (options.LoopCount) {
        // The count is stored low byte first: 300 becomes 44, 1. The leading 1 marks the sub-block
        // that carries the loop count.
        const int loops = std::clamp(*options.LoopCount, 0, 65535);
        const std::array<GifByteType, 3> repeat{1, static_cast<GifByteType>(loops & 0xFF),
                                                static_cast<GifByteType>(loops >> 8)};
        gif.Check(EGifPutExtensionLeader(gif.Get(), APPLICATION_EXT_FUNC_CODE),
                  "cannot write the looping block");
        gif.Check(EGifPutExtensionBlock(gif.Get(), 11, "NETSCAPE2.0"),
                  "cannot write the looping block");
        gif.Check(EGifPutExtensionBlock(gif.Get(), 3, repeat.data()),
                  "cannot write the looping block");
        gif.Check(EGifPutExtensionTrailer(gif.Get()), "cannot write the looping block");
    }
    for (const GifEncodeFrame& frame : frames) {
        IndexedFrame indexed = Index(frame.Pixels);
        GraphicsControlBlock gcb{};
        // Passed on as a plain number, so the values of GifDisposal must match giflib's disposal
        // modes.
        gcb.DisposalMode = static_cast<int>(frame.Disposal);
        gcb.UserInputFlag = false;
        gcb.DelayTime = frame.DelayCentiseconds;
        gcb.TransparentColor = indexed.TransparentIndex;
        std::array<GifByteType, 4> control{};
        const std::size_t controlSize = EGifGCBToExtension(&gcb, control.data());
        // A control block applies to the image that follows it, so it is written before the
        // descriptor.
        gif.Check(EGifPutExtension(gif.Get(), GRAPHICS_EXT_FUNC_CODE, static_cast<int>(controlSize),
                                   control.data()),
                  "cannot write a frame's control block");
        const int w = frame.Pixels.Width();
        const int h = frame.Pixels.Height();
        gif.Check(EGifPutImageDesc(gif.Get(), frame.Left, frame.Top, w, h, frame.Interlaced,
                                   indexed.Map.get()),
                  "cannot write a frame's descriptor");
        for (int line = 0; line < h; ++line) {
            // giflib writes lines in the order it gets them and does not reorder for interlacing,
            // so the stored row is chosen here.
            const int row = frame.Interlaced ? detail::InterlacedRow(line, h) : line;
            gif.Check(EGifPutLine(gif.Get(),
                                  indexed.Indices.data() + static_cast<std::size_t>(row) * w, w),
                      "cannot write a frame's pixels");
        }
    }
    // Closing writes the GIF's trailer into the vector, so it must come before the return. Unlike
    // the destructor, it reports a failure.
    gif.Close();
    return out;
}

}  // namespace platform
