// PNG writing in parallel strips. libpng writes one zlib stream on one thread, which costs most
// of a second for a phone-sized photo; here the rows are filtered in parallel, then cut into
// strips of about StripBytes that are deflated in parallel, each by its own zlib stream primed with
// the 32 KiB before it (so matches across a strip edge are still found) and ended with a sync
// flush (so the next strip starts on a byte boundary). The strips joined are one valid zlib stream
// whose Adler-32 is combined from the strips'. This is the technique of parallel gzip tools.
//
// The strips depend only on the image's size, so the bytes written depend only on the picture and
// the level, never on the number of threads.

#include "engine/image/ImageCodec.h"
#include "engine/image/ImageError.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

namespace engine {

namespace {

// Filtered bytes per deflate strip: about 40 strips for a 1080 x 2340 RGBA picture, enough to keep
// every core busy; each sync flush costs about 5 bytes.
constexpr std::size_t StripBytes = 256 * 1024;
// Deflate's window.
constexpr std::size_t DictionaryBytes = 32 * 1024;

enum FilterType : std::uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

inline std::uint8_t PaethPredictor(int a, int b, int c) {
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc) {
        return static_cast<std::uint8_t>(a);
    }
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// The sum of the filtered bytes read as signed, the usual measure of how well a row will
// compress (libpng's adaptive heuristic).
inline std::uint32_t SignedSum(const std::uint8_t* bytes, std::size_t count) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int value = static_cast<std::int8_t>(bytes[i]);
        sum += static_cast<std::uint32_t>(value < 0 ? -value : value);
    }
    return sum;
}

// Filters one row with each filter type and keeps the one with the smallest signed sum (ties go to
// the lower type). `prior` is the row above (all zeros for the first row). `out` receives the type
// byte and rowBytes filtered bytes; `scratch` holds 4 * rowBytes.
template <int Bpp>
void FilterRowAdaptive(const std::uint8_t* row, const std::uint8_t* prior, std::size_t rowBytes,
                       std::uint8_t* out, std::uint8_t* scratch) {
    std::uint8_t* sub = scratch;
    std::uint8_t* up = scratch + rowBytes;
    std::uint8_t* average = scratch + 2 * rowBytes;
    std::uint8_t* paeth = scratch + 3 * rowBytes;
    for (std::size_t i = 0; i < Bpp; ++i) {
        sub[i] = row[i];
        up[i] = static_cast<std::uint8_t>(row[i] - prior[i]);
        average[i] = static_cast<std::uint8_t>(row[i] - (prior[i] >> 1));
        paeth[i] =
            static_cast<std::uint8_t>(row[i] - prior[i]);  // the predictor is b when a = c = 0
    }
    for (std::size_t i = Bpp; i < rowBytes; ++i) {
        const int a = row[i - Bpp];
        const int b = prior[i];
        const int c = prior[i - Bpp];
        sub[i] = static_cast<std::uint8_t>(row[i] - a);
        up[i] = static_cast<std::uint8_t>(row[i] - b);
        average[i] = static_cast<std::uint8_t>(row[i] - ((a + b) >> 1));
        paeth[i] = static_cast<std::uint8_t>(row[i] - PaethPredictor(a, b, c));
    }
    const std::array<const std::uint8_t*, 5> candidates = {row, sub, up, average, paeth};
    std::size_t best = 0;
    std::uint32_t bestSum = SignedSum(row, rowBytes);
    for (std::size_t type = 1; type < candidates.size(); ++type) {
        const std::uint32_t sum = SignedSum(candidates[type], rowBytes);
        if (sum < bestSum) {
            bestSum = sum;
            best = type;
        }
    }
    out[0] = static_cast<std::uint8_t>(best);
    std::memcpy(out + 1, candidates[best], rowBytes);
}

// File rows run top-down: file row y is image row height - 1 - y.
void FilterRows(const Image& image, int firstRow, int endRow, bool adaptive,
                std::uint8_t* filtered) {
    const std::size_t rowBytes = image.RowBytes();
    std::vector<std::uint8_t> zeros(adaptive ? rowBytes : 0, 0);
    std::vector<std::uint8_t> scratch(adaptive ? 4 * rowBytes : 0);
    for (int fileRow = firstRow; fileRow < endRow; ++fileRow) {
        const std::uint8_t* row = image.Row(image.Height() - 1 - fileRow);
        std::uint8_t* out = filtered + static_cast<std::size_t>(fileRow) * (rowBytes + 1);
        if (!adaptive) {
            out[0] = None;
            std::memcpy(out + 1, row, rowBytes);
            continue;
        }
        const std::uint8_t* prior =
            fileRow == 0 ? zeros.data() : image.Row(image.Height() - fileRow);
        if (image.PixelBytes() == 4) {
            FilterRowAdaptive<4>(row, prior, rowBytes, out, scratch.data());
        } else {
            FilterRowAdaptive<3>(row, prior, rowBytes, out, scratch.data());
        }
    }
}

class Deflater {
public:
    explicit Deflater(int level) {
        // Raw deflate (negative window bits): the zlib header and trailer are written around the
        // strips by the caller.
        if (deflateInit2(&_stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            throw ImageError(ImageErrorKind::InvalidArgument,
                             "PNG encode: zlib could not start a stream (out of memory)");
        }
    }
    ~Deflater() { deflateEnd(&_stream); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    void Prime(const std::uint8_t* dictionary, std::size_t size) {
        if (size > 0 &&
            deflateSetDictionary(&_stream, dictionary, static_cast<uInt>(size)) != Z_OK) {
            throw ImageError(ImageErrorKind::InvalidArgument,
                             "PNG encode: zlib refused the strip's dictionary");
        }
    }

    // Deflates all of `input`, ending with a sync flush, or with the final block when `last`.
    std::vector<std::uint8_t> Run(const std::uint8_t* input, std::size_t size, bool last) {
        std::vector<std::uint8_t> output(deflateBound(&_stream, static_cast<uLong>(size)) + 64);
        _stream.next_in = const_cast<Bytef*>(input);  // zlib only reads through it
        _stream.avail_in = static_cast<uInt>(size);
        const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
        std::size_t used = 0;
        for (;;) {
            _stream.next_out = output.data() + used;
            _stream.avail_out = static_cast<uInt>(output.size() - used);
            const int status = deflate(&_stream, flush);
            used = output.size() - _stream.avail_out;
            if (status == Z_STREAM_ERROR) {
                throw ImageError(ImageErrorKind::InvalidArgument, "PNG encode: zlib failed");
            }
            // Done when the input is used up and zlib did not fill the buffer (it had nothing more
            // to write), or the final block is out.
            if (status == Z_STREAM_END || (_stream.avail_in == 0 && _stream.avail_out > 0)) {
                break;
            }
            output.resize(output.size() * 2);
        }
        output.resize(used);
        return output;
    }

private:
    z_stream _stream{};
};

void AppendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// One chunk of `type` whose data is `head`, then `body`, then `tail` (any may be empty).
void AppendChunk(std::vector<std::uint8_t>& out, const char (&type)[5],
                 std::span<const std::uint8_t> head, std::span<const std::uint8_t> body,
                 std::span<const std::uint8_t> tail) {
    AppendBigEndian(out, static_cast<std::uint32_t>(head.size() + body.size() + tail.size()));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), head.begin(), head.end());
    out.insert(out.end(), body.begin(), body.end());
    out.insert(out.end(), tail.begin(), tail.end());
    const uLong crc =
        crc32(crc32(0L, Z_NULL, 0), out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
    AppendBigEndian(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const Image& image, int compressionLevel, ThreadPool& pool) {
    if (image.Empty()) {
        throw ImageError(ImageErrorKind::InvalidArgument, "PNG encode: the image is empty");
    }
    if (compressionLevel < 0 || compressionLevel > 9) {
        throw ImageError(ImageErrorKind::InvalidArgument, "PNG encode: compression level " +
                                                              std::to_string(compressionLevel) +
                                                              " is outside 0..9");
    }
    const int height = image.Height();
    const std::size_t lineBytes = image.RowBytes() + 1;
    const std::size_t filteredBytes = lineBytes * static_cast<std::size_t>(height);

    // Stored data gains nothing from filters.
    const bool adaptive = compressionLevel > 0;
    std::vector<std::uint8_t> filtered(filteredBytes);
    pool.ParallelFor(
        height,
        [&](int begin, int end) { FilterRows(image, begin, end, adaptive, filtered.data()); }, 16);

    const int rowsPerStrip =
        static_cast<int>(std::clamp<std::size_t>(StripBytes / lineBytes, 1, height));
    const int stripCount = (height + rowsPerStrip - 1) / rowsPerStrip;
    std::vector<std::vector<std::uint8_t>> strips(static_cast<std::size_t>(stripCount));
    std::vector<uLong> checksums(static_cast<std::size_t>(stripCount));
    pool.ParallelFor(stripCount, [&](int begin, int end) {
        for (int strip = begin; strip < end; ++strip) {
            const std::size_t from = static_cast<std::size_t>(strip) * rowsPerStrip * lineBytes;
            const std::size_t to = std::min(filteredBytes, from + rowsPerStrip * lineBytes);
            Deflater deflater(compressionLevel);
            const std::size_t dictionary = std::min(from, DictionaryBytes);
            deflater.Prime(filtered.data() + from - dictionary, dictionary);
            strips[static_cast<std::size_t>(strip)] =
                deflater.Run(filtered.data() + from, to - from, strip == stripCount - 1);
            checksums[static_cast<std::size_t>(strip)] = adler32(
                adler32(0L, Z_NULL, 0), filtered.data() + from, static_cast<uInt>(to - from));
        }
    });

    uLong checksum = checksums[0];
    for (int strip = 1; strip < stripCount; ++strip) {
        const std::size_t from = static_cast<std::size_t>(strip) * rowsPerStrip * lineBytes;
        const std::size_t to = std::min(filteredBytes, from + rowsPerStrip * lineBytes);
        checksum = adler32_combine(checksum, checksums[static_cast<std::size_t>(strip)],
                                   static_cast<z_off_t>(to - from));
    }

    std::size_t total = 64;
    for (const auto& strip : strips) {
        total += strip.size() + 12;
    }
    std::vector<std::uint8_t> out;
    out.reserve(total);
    out.insert(out.end(), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});

    std::vector<std::uint8_t> header;
    AppendBigEndian(header, static_cast<std::uint32_t>(image.Width()));
    AppendBigEndian(header, static_cast<std::uint32_t>(height));
    const std::uint8_t colorType = image.Format() == PixelFormat::RGBA8 ? 6 : 2;
    // Bit depth 8; deflate; adaptive filtering; not interlaced.
    header.insert(header.end(), {8, colorType, 0, 0, 0});
    AppendChunk(out, "IHDR", header, {}, {});

    // The zlib header: deflate with a 32 KiB window, the level class in FLEVEL, and the check bits
    // that make the two bytes a multiple of 31.
    const int levelClass = compressionLevel < 2    ? 0
                           : compressionLevel < 6  ? 1
                           : compressionLevel == 6 ? 2
                                                   : 3;
    const std::uint8_t cmf = 0x78;
    std::uint8_t flg = static_cast<std::uint8_t>(levelClass << 6);
    flg = static_cast<std::uint8_t>(flg + (31 - (cmf * 256 + flg) % 31) % 31);
    const std::array<std::uint8_t, 2> zlibHeader = {cmf, flg};
    std::vector<std::uint8_t> trailer;
    AppendBigEndian(trailer, static_cast<std::uint32_t>(checksum));
    for (int strip = 0; strip < stripCount; ++strip) {
        AppendChunk(out, "IDAT",
                    strip == 0 ? std::span<const std::uint8_t>(zlibHeader)
                               : std::span<const std::uint8_t>(),
                    strips[static_cast<std::size_t>(strip)],
                    strip == stripCount - 1 ? std::span<const std::uint8_t>(trailer)
                                            : std::span<const std::uint8_t>());
    }
    AppendChunk(out, "IEND", {}, {}, {});
    return out;
}

}  // namespace engine
