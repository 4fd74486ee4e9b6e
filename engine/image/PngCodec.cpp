// PNG decoding with libpng (the writer is PngEncoder.cpp). libpng reports errors by longjmp. Everything that owns memory (the pixel vector, the row table,
// the message) lives in a state struct owned by the caller, and the functions that call setjmp
// hold only trivially destructible locals, so a jump skips no destructor and the caller cleans
// up normally afterwards. libpng's own structs are freed on both paths.

#include "engine/image/CodecSupport.h"
#include "engine/image/ImageCodec.h"
#include "engine/image/ImageError.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

namespace engine {

namespace {

constexpr std::string_view PngCodecName = "PNG";

struct PngMessage {
    char text[256] = {};
};

void StoreMessage(png_structp png, png_const_charp message) {
    auto* target = static_cast<PngMessage*>(png_get_error_ptr(png));
    std::snprintf(target->text, sizeof(target->text), "%s", message != nullptr ? message : "");
}

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
    StoreMessage(png, message);
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {
    // Warnings (an odd sRGB profile, an unknown chunk) do not make a picture unusable.
}

// ---- decoding ----

struct PngDecodeState {
    std::span<const std::uint8_t> input;
    std::size_t offset = 0;
    bool ranOut = false;
    PngMessage message;
    const ImageDecodeLimits* limits = nullptr;

    // Filled once the header has been read and passed the budget.
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool hasAlpha = false;
    std::vector<std::uint8_t> pixels;
    std::vector<png_bytep> rows;

    // Set instead of a libpng error when the budget refuses the header, so the caller can throw
    // the budget error outside the jump.
    bool overBudget = false;
};

// libpng allocates the buffer of an ancillary chunk (text, profile, palette) from the length the
// chunk declares, before reading it, so a file of a few dozen bytes could make it ask for two
// gigabytes. No chunk can be longer than the bytes that follow it, so every declared length is
// checked against the input first; the walk stops at IEND, where libpng stops reading.
void CheckChunkLengths(std::span<const std::uint8_t> bytes) {
    std::size_t offset = 8;
    while (bytes.size() - offset >= 8) {
        const std::uint8_t* header = bytes.data() + offset;
        const std::size_t length = (std::size_t{header[0]} << 24) | (std::size_t{header[1]} << 16) |
                                   (std::size_t{header[2]} << 8) | std::size_t{header[3]};
        const std::size_t available = bytes.size() - offset - 8;
        if (length > available || available - length < 4) {
            std::string type;
            for (int i = 4; i < 8; ++i) {
                const char c = static_cast<char>(header[i]);
                type += (c >= 0x20 && c < 0x7F) ? c : '?';
            }
            throw ImageError(ImageErrorKind::Truncated,
                             "PNG decode: the data ends early (" + std::to_string(bytes.size()) +
                                 " bytes): chunk '" + type + "' declares " +
                                 std::to_string(length) + " bytes");
        }
        if (std::memcmp(header + 4, "IEND", 4) == 0) {
            return;
        }
        offset += 12 + length;
    }
}

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* state = static_cast<PngDecodeState*>(png_get_io_ptr(png));
    if (state->input.size() - state->offset < count) {
        state->ranOut = true;
        png_error(png, "data ends early");
    }
    std::memcpy(out, state->input.data() + state->offset, count);
    state->offset += count;
}

// Returns false with state.message set when libpng failed. Allocates only after the header
// passed the budget (state.overBudget is set and nothing allocated otherwise).
bool RunPngDecode(PngDecodeState& state) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &state.message, OnPngError, OnPngWarning);
    if (png == nullptr) {
        std::snprintf(state.message.text, sizeof(state.message.text), "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(state.message.text, sizeof(state.message.text), "out of memory");
        return false;
    }
    // png and info are not modified after this point, so they are valid after a jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }

    png_set_read_fn(png, &state, ReadFromMemory);
    // Our own budget decides; libpng's default side limit (one million) would otherwise answer
    // first with a different message. Ancillary chunk sizes keep libpng's default cap.
    png_set_user_limits(png, 0x7fffffffU, 0x7fffffffU);
    png_read_info(png, info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    state.width = width;
    state.height = height;
    if (!image_detail::WithinDecodeBudget(width, height, *state.limits)) {
        state.overBudget = true;
        png_destroy_read_struct(&png, &info, nullptr);
        return true;
    }

    const bool hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    state.hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || hasTransparency;

    // Everything to 8-bit RGB(A): palette and low-bit grey expand, tRNS becomes alpha, 16-bit
    // samples are scaled (rounded, not truncated), grey is copied into the three channels.
    png_set_expand(png);
    png_set_scale_16(png);
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0) {
        png_set_gray_to_rgb(png);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const std::size_t channels = state.hasAlpha ? 4 : 3;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * channels;
    if (png_get_rowbytes(png, info) != rowBytes) {
        png_error(png, "unexpected row layout after conversion");
    }
    state.pixels.resize(rowBytes * height);
    state.rows.resize(height);
    // The file's first row is the image's top row, which is the last row of a bottom-up image.
    for (png_uint_32 fileRow = 0; fileRow < height; ++fileRow) {
        state.rows[fileRow] = state.pixels.data() + (height - 1 - fileRow) * rowBytes;
    }
    png_read_image(png, state.rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

Image DecodePng(std::span<const std::uint8_t> bytes, const ImageDecodeLimits& limits) {
    image_detail::CheckEncodedSize(PngCodecName, bytes.size(), limits);
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
        throw ImageError(ImageErrorKind::NotAnImage, "PNG decode: the data has no PNG signature");
    }
    CheckChunkLengths(bytes);
    PngDecodeState state;
    state.input = bytes;
    state.limits = &limits;
    if (!RunPngDecode(state)) {
        if (state.ranOut) {
            throw ImageError(
                ImageErrorKind::Truncated,
                "PNG decode: the data ends early (" + std::to_string(bytes.size()) + " bytes)");
        }
        throw ImageError(ImageErrorKind::Corrupt,
                         std::string("PNG decode: corrupt data: ") + state.message.text);
    }
    if (state.overBudget) {
        image_detail::ThrowOverDecodeBudget(PngCodecName, state.width, state.height, limits);
    }
    return Image(static_cast<int>(state.width), static_cast<int>(state.height),
                 state.hasAlpha ? PixelFormat::RGBA8 : PixelFormat::RGB8, std::move(state.pixels));
}

}  // namespace engine
