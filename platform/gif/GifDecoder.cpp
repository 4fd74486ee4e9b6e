/*
 * Turns GIF bytes into full-canvas RGBA frames in two walks over the same bytes, each through its
 * own giflib handle. Open first scans the blocks to settle sizes, frame count, looping and cost,
 * then starts a decoder on the bytes it keeps. ReadFrame gathers the control data before the next
 * image, draws that image onto a canvas that persists between calls, and copies the canvas out.
 * What a frame wants done with its rectangle is remembered and carried out when the following
 * frame is drawn, so frames can only be read in order; going back means starting again.
 */
#include "platform/gif/GifDecoder.h"

#include "platform/gif/GifError.h"
#include "platform/gif/detail/Interlace.h"

#include <fmt/format.h>
#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

namespace {

// Where giflib reads from: the decoder's bytes, with a note of whether a read ran past the
// end (which tells a truncated file from a broken one).
struct MemorySource {
    std::span<const std::uint8_t> Bytes;
    // Stays at or below Bytes.size(), so the subtraction in ReadFromMemory cannot wrap around.
    std::size_t Position = 0;
    bool RanOut = false;
};

// giflib's read callback. With 10 bytes left and 16 asked for, it copies 10, sets RanOut and
// returns 10; giflib takes the short count as a failed read, and Fail later uses RanOut to call
// the file truncated.
int ReadFromMemory(GifFileType* gif, GifByteType* out, int count) {
    auto* source = static_cast<MemorySource*>(gif->UserData);
    if (count <= 0) {
        return 0;
    }
    const std::size_t left = source->Bytes.size() - source->Position;
    const std::size_t wanted = static_cast<std::size_t>(count);
    const std::size_t given = std::min(left, wanted);
    if (given < wanted) {
        source->RanOut = true;
    }
    std::memcpy(out, source->Bytes.data() + source->Position, given);
    source->Position += given;
    return static_cast<int>(given);
}

// One giflib handle over a MemorySource; closes itself.
class GifHandle {
public:
    // giflib keeps the address of _source as its UserData, so a handle must stay where it was
    // built; the deleted copies also rule out moves. The span is not a copy either: the bytes must
    // outlive the handle.
    explicit GifHandle(std::span<const std::uint8_t> bytes) : _source{bytes} {
        int error = D_GIF_SUCCEEDED;
        _gif = DGifOpen(&_source, &ReadFromMemory, &error);
        if (_gif == nullptr) {
            // No handle exists here, so the error code comes from DGifOpen itself and not from
            // _gif. The destructor does not run after this throw, and there is nothing to close.
            Fail(error, "cannot read the GIF's header");
        }
    }
    ~GifHandle() {
        if (_gif != nullptr) {
            int ignored = 0;
            DGifCloseFile(_gif, &ignored);
        }
    }
    GifHandle(const GifHandle&) = delete;
    GifHandle& operator=(const GifHandle&) = delete;

    [[nodiscard]] GifFileType* operator->() const { return _gif; }
    [[nodiscard]] GifFileType* Get() const { return _gif; }
    [[nodiscard]] const MemorySource& Source() const { return _source; }

    // Throws for the handle's last error.
    [[noreturn]] void Fail(const char* what) const { Fail(_gif->Error, what); }

    // giflib keeps a record of every image descriptor it has read (for its whole-file reader);
    // dropping it after each frame keeps a long animation's memory flat.
    void ForgetSavedImages() const {
        // The pointer and the count must be reset together: giflib stores the next record at index
        // ImageCount and allocates a fresh array when SavedImages is null. A stale pointer would
        // also be freed again on close.
        GifFreeSavedImages(_gif);
        _gif->SavedImages = nullptr;
        _gif->ImageCount = 0;
    }

private:
    // Sorts giflib's codes into three kinds, and the order matters. A missing screen descriptor
    // means "not a GIF" only if the bytes had not run out: a 10-byte file with a good signature
    // ends inside that descriptor and is reported as truncated. RanOut is then tested before
    // falling back to Corrupt, because a short read can surface under various giflib codes.
    [[noreturn]] void Fail(int error, const char* what) const {
        const char* detail = GifErrorString(error);
        const std::string cause = detail != nullptr ? detail : "unknown giflib error";
        if (error == D_GIF_ERR_NOT_GIF_FILE ||
            (error == D_GIF_ERR_NO_SCRN_DSCR && !_source.RanOut)) {
            throw GifError(GifErrorKind::NotAGif, fmt::format("not a GIF: {}", cause));
        }
        if (_source.RanOut || error == D_GIF_ERR_EOF_TOO_SOON) {
            throw GifError(
                GifErrorKind::Truncated,
                fmt::format("the GIF is truncated: {} ({} bytes)", what, _source.Bytes.size()));
        }
        throw GifError(GifErrorKind::Corrupt,
                       fmt::format("the GIF is corrupt: {}: {}", what, cause));
    }

    MemorySource _source;
    GifFileType* _gif = nullptr;
};

// What the blocks before an image say about it.
struct FrameControl {
    // These defaults apply to an image with no graphics control block before it: it stays on the
    // canvas, has no transparent index, and its delay of 0 is played as 0.1 s.
    GifDisposal Disposal = GifDisposal::Unspecified;
    int TransparentIndex = -1;
    int DelayCentiseconds = 0;
};

// A frame's rectangle on the canvas, in the file's top-down rows, clipped to the canvas.
struct ClippedRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;   // exclusive
    int Bottom = 0;  // exclusive
    [[nodiscard]] bool Empty() const { return Left >= Right || Top >= Bottom; }
};

// Keeps Left <= Right <= canvasWidth, and likewise for the rows, by using the clamped near edge as
// the lower bound of the far one. On a canvas 100 wide, a frame at 90 that is 30 wide gives 90 to
// 100; one at 150 gives 100 to 100, which is empty.
ClippedRect Clip(const GifImageDesc& desc, int canvasWidth, int canvasHeight) {
    ClippedRect rect;
    rect.Left = std::clamp(desc.Left, 0, canvasWidth);
    rect.Top = std::clamp(desc.Top, 0, canvasHeight);
    rect.Right = static_cast<int>(
        std::clamp<std::int64_t>(std::int64_t{desc.Left} + desc.Width, rect.Left, canvasWidth));
    rect.Bottom = static_cast<int>(
        std::clamp<std::int64_t>(std::int64_t{desc.Top} + desc.Height, rect.Top, canvasHeight));
    return rect;
}

// Reads the sub-blocks of an extension whose first block `block` is, giving each to `use`
// (the first one too). giflib's blocks are Pascal strings: byte 0 is the length.
template <typename Use>
void ReadExtension(const GifHandle& gif, GifByteType* block, Use&& use) {
    int index = 0;
    while (block != nullptr) {
        // The span points into giflib's own buffer, which the next call overwrites, so `use` must
        // copy out what it wants to keep.
        use(index++, std::span<const GifByteType>(block + 1, block[0]));
        if (DGifGetExtensionNext(gif.Get(), &block) == GIF_ERROR) {
            gif.Fail("cannot read an extension block");
        }
    }
}

// Anything that is not a well-formed 4-byte graphics control block leaves `control` as it was; if
// several precede one image, the last one counts.
void ReadControl(int code, std::span<const GifByteType> block, FrameControl& control) {
    if (code != GRAPHICS_EXT_FUNC_CODE || block.size() != 4) {
        return;
    }
    GraphicsControlBlock gcb{};
    if (DGifExtensionToGCB(block.size(), block.data(), &gcb) != GIF_OK) {
        return;
    }
    // The file has three bits for the disposal, so 4 to 7 can occur; they have no GifDisposal
    // value and are treated as Unspecified.
    control.Disposal = gcb.DisposalMode >= 0 && gcb.DisposalMode <= 3
                           ? static_cast<GifDisposal>(gcb.DisposalMode)
                           : GifDisposal::Unspecified;
    control.TransparentIndex = gcb.TransparentColor;
    control.DelayCentiseconds = gcb.DelayTime;
}

// Walks every block of the file without decompressing image data: sizes, frame count,
// duration, looping and the decode budget, before anything is decoded.
GifInfo Scan(std::span<const std::uint8_t> bytes, const GifDecodeLimits& limits) {
    GifHandle gif(bytes);
    GifInfo info;
    // These come from the screen descriptor, which giflib has already read while opening the
    // handle.
    info.Width = gif->SWidth;
    info.Height = gif->SHeight;
    info.EncodedBytes = static_cast<std::int64_t>(bytes.size());
    if (info.Width < 1 || info.Height < 1) {
        throw GifError(GifErrorKind::Corrupt,
                       fmt::format("the GIF's canvas is {} x {} pixels", info.Width, info.Height));
    }
    if (info.Width > limits.MaxWidth || info.Height > limits.MaxHeight) {
        throw GifError(GifErrorKind::TooLarge,
                       fmt::format("the GIF's canvas is {} x {} pixels, more than {} x {}",
                                   info.Width, info.Height, limits.MaxWidth, limits.MaxHeight));
    }
    const std::int64_t canvasPixels = std::int64_t{info.Width} * info.Height;
    // Lives across turns of the loop because a control block comes before the image it describes.
    // It is reset after each image so that its delay does not leak into the next one.
    FrameControl control;
    while (true) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.Get(), &type) == GIF_ERROR) {
            // Many encoders leave out the trailer; a file that ends cleanly after a frame is whole.
            const MemorySource& source = gif.Source();
            // ReadFrame stops at FrameCount and so never needs the trailer that is missing here.
            // Without a frame, the same end of data is an error.
            if (info.FrameCount > 0 && source.Position == source.Bytes.size()) {
                break;
            }
            gif.Fail("cannot read the next block");
        }
        if (type == TERMINATE_RECORD_TYPE) {
            break;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.Get(), &code, &block) == GIF_ERROR) {
                gif.Fail("cannot read an extension");
            }
            // Set by the first sub-block and read by the second, so it has to live outside the
            // callback; each extension starts with it cleared.
            bool looping = false;
            ReadExtension(gif, block, [&](int index, std::span<const GifByteType> data) {
                if (index == 0) {
                    ReadControl(code, data, control);
                    looping = code == APPLICATION_EXT_FUNC_CODE && data.size() == 11 &&
                              (std::memcmp(data.data(), "NETSCAPE2.0", 11) == 0 ||
                               std::memcmp(data.data(), "ANIMEXTS1.0", 11) == 0);
                } else if (looping && index == 1 && data.size() >= 3 && data[0] == 1) {
                    // The count is little-endian after the leading 1: bytes 1, 5, 0 give 5, and 1,
                    // 0, 1 give 256. If the file has several such blocks, the last one wins.
                    info.LoopCount = data[1] | (data[2] << 8);
                }
            });
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) {
            gif.Fail("unknown block");
        }
        if (DGifGetImageDesc(gif.Get()) == GIF_ERROR) {
            gif.Fail("cannot read a frame's descriptor");
        }
        const GifImageDesc& desc = gif->Image;
        const int frame = info.FrameCount;
        if (desc.Width < 1 || desc.Height < 1) {
            throw GifError(GifErrorKind::Corrupt,
                           fmt::format("the GIF's frame {} is {} x {} pixels", frame, desc.Width,
                                       desc.Height));
        }
        // A frame may be larger than the canvas, and DrawFrame still decodes its full width and
        // height, so it is held to the limits in its own right.
        if (desc.Width > limits.MaxWidth || desc.Height > limits.MaxHeight) {
            throw GifError(
                GifErrorKind::TooLarge,
                fmt::format("the GIF's frame {} is {} x {} pixels, more than {} x {}", frame,
                            desc.Width, desc.Height, limits.MaxWidth, limits.MaxHeight));
        }
        // A frame's own table or the file's global one will do; DrawFrame picks between them in
        // the same order.
        if (desc.ColorMap == nullptr && gif->SColorMap == nullptr) {
            throw GifError(GifErrorKind::Corrupt,
                           fmt::format("the GIF's frame {} has no colour table", frame));
        }
        // Tested before the frame is counted: with a limit of 4096, the 4096th frame passes and
        // the 4097th is refused.
        if (info.FrameCount == limits.MaxFrames) {
            throw GifError(GifErrorKind::TooLarge,
                           fmt::format("the GIF has more than {} frames", limits.MaxFrames));
        }
        // A 50 x 20 frame on a 100 x 100 canvas costs 1000 + 10000 = 11000 pixels. With the
        // default limits, a full 2048 x 2048 frame costs 8388608, so 16 of them meet the budget
        // exactly and the 17th is refused.
        info.DecodedPixels += std::int64_t{desc.Width} * desc.Height + canvasPixels;
        if (info.DecodedPixels > limits.MaxDecodedPixels) {
            throw GifError(GifErrorKind::TooLarge,
                           fmt::format("the GIF would decode to more than {} pixels in its first "
                                       "{} frames, over the budget of one pass",
                                       limits.MaxDecodedPixels, frame + 1));
        }
        int codeSize = 0;
        GifByteType* code = nullptr;
        // Steps over the compressed sub-blocks until giflib gives a null one. This brings the
        // reader to the next record and finds a file that ends inside its image data.
        if (DGifGetCode(gif.Get(), &codeSize, &code) == GIF_ERROR) {
            gif.Fail("cannot read a frame's data");
        }
        while (code != nullptr) {
            if (DGifGetCodeNext(gif.Get(), &code) == GIF_ERROR) {
                gif.Fail("cannot read a frame's data");
            }
        }
        gif.ForgetSavedImages();
        ++info.FrameCount;
        // Adds the delay as played, not as stored: three frames with a delay of 0 make 0.3 s.
        info.DurationSeconds += GifDecoder::DelaySeconds(control.DelayCentiseconds);
        control = FrameControl{};
    }
    if (info.FrameCount == 0) {
        throw GifError(GifErrorKind::Corrupt, "the GIF has no frames");
    }
    return info;
}

}  // namespace

// The state of one pass, plus what outlives it. Bytes and Info must be filled before Start, which
// opens a handle over the first and sizes the canvas from the second.
struct GifDecoder::Impl {
    // Gif reads from this buffer through a span, so it must not be changed or resized while a
    // handle exists. Being declared before Gif, it is also destroyed after it.
    std::vector<std::uint8_t> Bytes;
    GifDecodeLimits Limits;
    GifInfo Info;
    std::unique_ptr<GifHandle> Gif;
    engine::Image Canvas;  // rows bottom-up: the file's row y is canvas row Height - 1 - y
    engine::Image Saved;   // made when a frame asks to be undone
    // One decoded row at the frame's full width, including columns that fall outside the canvas.
    std::vector<GifPixelType> Line;
    // The previous frame's rectangle and what it asked to happen to it.
    ClippedRect PreviousRect;
    GifDisposal PreviousDisposal = GifDisposal::Unspecified;
    int FramesRead = 0;
    // Set when ReadFrame throws part way; only Start clears it.
    bool Broken = false;

    // Begins a pass with a new handle at the first byte. The empty PreviousRect makes the first
    // frame's disposal step do nothing. Saved can keep its old pixels, because a rectangle is
    // written there before it is ever read back.
    void Start() {
        Gif = std::make_unique<GifHandle>(Bytes);
        Canvas = engine::Image(Info.Width, Info.Height, engine::PixelFormat::RGBA8);
        PreviousRect = {};
        PreviousDisposal = GifDisposal::Unspecified;
        FramesRead = 0;
        Broken = false;
    }

    // Flips the row and finds the byte: with a height of 10, file row 0 is canvas row 9, and x = 3
    // is 12 bytes in.
    [[nodiscard]] std::uint8_t* CanvasPixel(int x, int fileRow) {
        return Canvas.Row(Info.Height - 1 - fileRow) + static_cast<std::size_t>(x) * 4;
    }

    // Both images must have the canvas's size; `rect` is in file rows and is flipped here.
    void CopyRect(engine::Image& to, const engine::Image& from, const ClippedRect& rect) const {
        const std::size_t bytes = static_cast<std::size_t>(rect.Right - rect.Left) * 4;
        for (int row = rect.Top; row < rect.Bottom; ++row) {
            const int y = Info.Height - 1 - row;
            std::memcpy(to.Row(y) + static_cast<std::size_t>(rect.Left) * 4,
                        from.Row(y) + static_cast<std::size_t>(rect.Left) * 4, bytes);
        }
    }

    // Runs just before the next frame is drawn, not after its own, so that the copy ReadFrame
    // hands out still shows the frame. Keep and Unspecified fall through and leave the pixels.
    void DisposePrevious() {
        if (PreviousRect.Empty()) {
            return;
        }
        if (PreviousDisposal == GifDisposal::Background) {
            const std::size_t bytes =
                static_cast<std::size_t>(PreviousRect.Right - PreviousRect.Left) * 4;
            for (int row = PreviousRect.Top; row < PreviousRect.Bottom; ++row) {
                std::memset(CanvasPixel(PreviousRect.Left, row), 0, bytes);
            }
        } else if (PreviousDisposal == GifDisposal::Previous) {
            CopyRect(Canvas, Saved, PreviousRect);
        }
    }

    // Composes the image whose descriptor giflib has just read. The order is fixed: dispose of the
    // previous frame, save what lies under this one if it asks for that, then draw.
    void DrawFrame(const FrameControl& control) {
        GifFileType* gif = Gif->Get();
        const GifImageDesc desc = gif->Image;
        const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
        if (map == nullptr) {
            throw GifError(GifErrorKind::Corrupt,
                           fmt::format("the GIF's frame {} has no colour table", FramesRead));
        }
        // Opaque colours; 0 marks an index that draws nothing (the transparent one, and those
        // past the end of a short colour table).
        std::array<std::uint32_t, 256> colours{};
        // The array has 256 entries and a pixel index is one byte, so the lookup below stays
        // inside it whatever the table's length.
        const int count = std::clamp(map->ColorCount, 0, 256);
        for (int i = 0; i < count; ++i) {
            const GifColorType& c = map->Colors[i];
            // Red goes in the low byte, so on a little-endian machine 12, 34, 56 (hex) becomes
            // FF563412 and is stored as R, G, B, A. The full alpha keeps even black different from
            // the 0 that means "draw nothing".
            colours[static_cast<std::size_t>(i)] = std::uint32_t{c.Red} |
                                                   (std::uint32_t{c.Green} << 8) |
                                                   (std::uint32_t{c.Blue} << 16) | 0xFF000000u;
        }
        if (control.TransparentIndex >= 0 && control.TransparentIndex < 256) {
            colours[static_cast<std::size_t>(control.TransparentIndex)] = 0;
        }

        DisposePrevious();
        const ClippedRect rect = Clip(desc, Info.Width, Info.Height);
        if (control.Disposal == GifDisposal::Previous && !rect.Empty()) {
            if (Saved.Empty()) {
                Saved = engine::Image(Info.Width, Info.Height, engine::PixelFormat::RGBA8);
            }
            // Must follow DisposePrevious, or the saved pixels would still hold a frame that was
            // due to be removed, and must come before drawing, or they would hold this one. Only
            // the rectangle is copied, as only that is restored.
            CopyRect(Saved, Canvas, rect);
        }

        Line.resize(static_cast<std::size_t>(desc.Width));
        const int skipLeft = rect.Left - desc.Left;
        for (int line = 0; line < desc.Height; ++line) {
            // Every line is decoded, even one that lands off the canvas: the compressed data can
            // only be read in sequence, and giflib must reach its end before the next block can be
            // read.
            if (DGifGetLine(gif, Line.data(), desc.Width) == GIF_ERROR) {
                Gif->Fail("cannot decode a frame's pixels");
            }
            // An interlaced frame stores its rows out of order, so the decoded line number becomes
            // a row first and is clipped afterwards.
            const int row =
                desc.Top + (desc.Interlace ? detail::InterlacedRow(line, desc.Height) : line);
            if (row < rect.Top || row >= rect.Bottom) {
                continue;
            }
            std::uint8_t* out = CanvasPixel(rect.Left, row);
            const GifPixelType* in = Line.data() + skipLeft;
            const int width = rect.Right - rect.Left;
            for (int x = 0; x < width; ++x) {
                const std::uint32_t colour = colours[in[x]];
                // Skipping the write lets the earlier frames show through; writing the 0 would
                // punch a hole in the canvas.
                if (colour != 0) {
                    std::memcpy(out + static_cast<std::size_t>(x) * 4, &colour, 4);
                }
            }
        }
        Gif->ForgetSavedImages();
        // Recorded for the next call's DisposePrevious, with the clipped rectangle, so disposal
        // stays within the canvas.
        PreviousRect = rect;
        PreviousDisposal = control.Disposal;
    }
};

GifDecoder::GifDecoder(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {
}

GifDecoder::~GifDecoder() = default;

bool GifDecoder::HasGifSignature(std::span<const std::uint8_t> bytes) {
    // The length is tested first so that a shorter buffer is not read past its end.
    return bytes.size() >= 6 && (std::memcmp(bytes.data(), GIF87_STAMP, 6) == 0 ||
                                 std::memcmp(bytes.data(), GIF89_STAMP, 6) == 0);
}

// 0 and 1 give 0.1 s, while 2 gives 0.02 s and 10 gives 0.1 s.
double GifDecoder::DelaySeconds(int centiseconds) {
    return centiseconds <= 1 ? 0.1 : centiseconds / 100.0;
}

// Checks from cheap to costly: size, signature, then the scan of every block. The decoder is built
// only once all of them pass.
std::unique_ptr<GifDecoder> GifDecoder::Open(std::vector<std::uint8_t> bytes,
                                             const GifDecodeLimits& limits) {
    if (static_cast<std::int64_t>(bytes.size()) > limits.MaxEncodedBytes) {
        throw GifError(GifErrorKind::TooLarge, fmt::format("the GIF has {} bytes, more than {}",
                                                           bytes.size(), limits.MaxEncodedBytes));
    }
    if (!HasGifSignature(bytes)) {
        const std::string_view start(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        // Fewer than 6 bytes that match the start of a signature count as a file cut short: "GIF8"
        // is Truncated, while "GIX" or no bytes at all is NotAGif.
        if (!bytes.empty() && bytes.size() < 6 &&
            (std::string_view(GIF87_STAMP).starts_with(start) ||
             std::string_view(GIF89_STAMP).starts_with(start))) {
            throw GifError(
                GifErrorKind::Truncated,
                fmt::format("the GIF is truncated: {} bytes of its signature", bytes.size()));
        }
        throw GifError(GifErrorKind::NotAGif,
                       fmt::format("not a GIF: no GIF signature in {} bytes", bytes.size()));
    }
    auto impl = std::make_unique<Impl>();
    impl->Bytes = std::move(bytes);
    impl->Limits = limits;
    // Scans the bytes in their final place, after the move, and before Start, which needs the
    // canvas size found here.
    impl->Info = Scan(impl->Bytes, limits);
    impl->Start();
    // The constructor is private, so std::make_unique cannot call it.
    return std::unique_ptr<GifDecoder>(new GifDecoder(std::move(impl)));
}

std::unique_ptr<GifDecoder> GifDecoder::OpenFile(const std::filesystem::path& file,
                                                 const GifDecodeLimits& limits) {
    std::error_code error;
    // The error_code overload keeps a missing file from throwing a filesystem exception, so it is
    // reported as a GifError of kind Io.
    const auto size = std::filesystem::file_size(file, error);
    if (error) {
        throw GifError(GifErrorKind::Io,
                       fmt::format("cannot read the GIF {}: {}", file.string(), error.message()));
    }
    if (static_cast<std::int64_t>(size) > limits.MaxEncodedBytes) {
        throw GifError(GifErrorKind::TooLarge,
                       fmt::format("the GIF {} has {} bytes, more than {}", file.string(), size,
                                   limits.MaxEncodedBytes));
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Covers a file that would not open as well as one that became shorter after its size was
    // taken, since a short read also fails the stream. An empty file passes and is refused by Open
    // as NotAGif.
    if (!in) {
        throw GifError(GifErrorKind::Io, fmt::format("cannot read the GIF {}", file.string()));
    }
    return Open(std::move(bytes), limits);
}

const GifInfo& GifDecoder::Info() const {
    return _impl->Info;
}

int GifDecoder::FramesRead() const {
    return _impl->FramesRead;
}

void GifDecoder::Rewind() {
    // The scan is not repeated: the bytes have not changed, so Info still holds.
    _impl->Start();
}

bool GifDecoder::ReadFrame(GifFrame& frame) {
    Impl& impl = *_impl;
    if (impl.Broken) {
        throw GifError(GifErrorKind::Corrupt, "the GIF decoder failed earlier in this pass");
    }
    // Checked before touching giflib, so calls after the last frame keep returning false until a
    // Rewind.
    if (impl.FramesRead >= impl.Info.FrameCount) {
        return false;
    }
    // Starts from the defaults on each call, matching the scan's reset after every image.
    FrameControl control;
    try {
        while (true) {
            GifRecordType type = UNDEFINED_RECORD_TYPE;
            if (DGifGetRecordType(impl.Gif->Get(), &type) == GIF_ERROR) {
                impl.Gif->Fail("cannot read the next block");
            }
            if (type == EXTENSION_RECORD_TYPE) {
                int code = 0;
                GifByteType* block = nullptr;
                if (DGifGetExtension(impl.Gif->Get(), &code, &block) == GIF_ERROR) {
                    impl.Gif->Fail("cannot read an extension");
                }
                // Only the control data matters here; looping was already taken from the scan.
                ReadExtension(*impl.Gif, block, [&](int index, std::span<const GifByteType> data) {
                    if (index == 0) {
                        ReadControl(code, data, control);
                    }
                });
                continue;
            }
            if (type != IMAGE_DESC_RECORD_TYPE) {
                // The scan counted the frames; anything else before them is a broken file.
                impl.Gif->Fail("a frame the file promised is missing");
            }
            if (DGifGetImageDesc(impl.Gif->Get()) == GIF_ERROR) {
                impl.Gif->Fail("cannot read a frame's descriptor");
            }
            impl.DrawFrame(control);
            break;
        }
    } catch (...) {
        // The reader may now be in the middle of a block and the canvas half drawn, so further
        // reads in this pass are refused.
        impl.Broken = true;
        throw;
    }
    // The canvas is copied, not handed over, because the next frame is composed on top of it. A
    // frame of another size or format, such as a new one, takes a whole copy; otherwise its
    // existing buffer is overwritten.
    if (frame.Pixels.Width() != impl.Info.Width || frame.Pixels.Height() != impl.Info.Height ||
        frame.Pixels.Format() != engine::PixelFormat::RGBA8) {
        frame.Pixels = impl.Canvas;
    } else {
        std::memcpy(frame.Pixels.Pixels().data(), impl.Canvas.Pixels().data(),
                    impl.Canvas.Pixels().size());
    }
    frame.DelaySeconds = DelaySeconds(control.DelayCentiseconds);
    // Gives the frame its zero-based number, then counts it: after the first frame, Index is 0 and
    // FramesRead is 1.
    frame.Index = impl.FramesRead++;
    return true;
}

}  // namespace platform
