/*
 * Checks that damaged, foreign or oversized picture data is turned down with an ImageError of the
 * fitting kind, and that pictures saved to disk load back. Small valid files are encoded on the
 * spot or put together from PNG chunks, then cut or altered at chosen offsets. DecodeError runs a
 * decode and returns what it threw, so the tests can look at kind and message. The kinds tell
 * apart an unknown signature, a file that ends early, contradictory content, a size over the
 * budget and a failed file access.
 */
#include "engine/image/ImageCodec.h"
#include "engine/image/ImageError.h"

#include "TestImages.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

namespace engine {
namespace {

using testing::NoiseImage;
using testing::PhotoLikeImage;
namespace png = testing::png;

using Bytes = std::vector<std::uint8_t>;

// Runs `decode` and returns the ImageError it threw; fails the test when it returned instead.
ImageError DecodeError(const std::function<Image()>& decode) {
    // Only ImageError is caught; an exception of another type passes through and fails the test.
    try {
        const Image image = decode();
        ADD_FAILURE() << "decoded a " << image.Width() << " x " << image.Height() << " image";
    } catch (const ImageError& error) {
        return error;
    }
    // Reached only after the failure above was recorded; it merely gives the caller an object to
    // read.
    return ImageError(ImageErrorKind::Io, "no error");
}

// RGBA8, so that the decoded format differs from that of the JPEG, which comes back as RGB8.
Bytes SmallPng() {
    return EncodePng(NoiseImage(19, 11, PixelFormat::RGBA8));
}
Bytes SmallJpeg() {
    return EncodeJpeg(PhotoLikeImage(40, 24, PixelFormat::RGB8));
}

// `size` must not exceed the length of `bytes`, or the end iterator would lie outside it. The
// fixed cuts in the truncation test, up to 40 bytes for PNG and 200 for JPEG, therefore need small
// files that are longer than that.
Bytes Prefix(const Bytes& bytes, std::size_t size) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
}

// Offset of the first byte after marker 0xFF `marker`.
std::size_t FindJpegMarker(const Bytes& bytes, std::uint8_t marker) {
    // Starts behind the two bytes of the start marker. This is a plain search for the byte pair,
    // so the first match counts: a marker at offsets 2 and 3 yields 4, where its length field
    // begins.
    for (std::size_t i = 2; i + 1 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == marker) {
            return i + 2;
        }
    }
    ADD_FAILURE() << "marker not found";
    return 0;
}

// A JPEG whose frame header claims the given size; the scan data is the small file's.
Bytes JpegClaiming(int width, int height) {
    Bytes bytes = SmallJpeg();
    // SOF0 payload: length (2), precision (1), height (2), width (2).
    const std::size_t sof = FindJpegMarker(bytes, 0xC0);
    // JPEG stores sizes as 16 bits with the high byte first: 60000 is 0xEA60 and becomes 0xEA,
    // 0x60. Larger values than 65535 would lose their upper bits.
    bytes[sof + 3] = static_cast<std::uint8_t>(height >> 8);
    bytes[sof + 4] = static_cast<std::uint8_t>(height);
    bytes[sof + 5] = static_cast<std::uint8_t>(width >> 8);
    bytes[sof + 6] = static_cast<std::uint8_t>(width);
    return bytes;
}

// A PNG header claiming the given size, followed by one tiny IDAT so that libpng reaches the
// point where pixels would be allocated.
Bytes PngClaiming(std::uint32_t width, std::uint32_t height) {
    Bytes bytes = png::Header(width, height, 8, png::Rgba, false);
    const Bytes zeros(64, 0);
    const Bytes idat = png::Chunk("IDAT", png::ZlibStored(zeros));
    bytes.insert(bytes.end(), idat.begin(), idat.end());
    const Bytes iend = png::Chunk("IEND", {});
    bytes.insert(bytes.end(), iend.begin(), iend.end());
    return bytes;
}

TEST(DecodeErrors, BytesThatAreNoPictureAreNamedSo) {
    const std::string text = "<html>404 Not Found</html>";
    // The last two cases are the beginnings of real signatures, but too short to be recognised.
    // They count as no image, not as truncated ones.
    const Bytes cases[] = {Bytes{}, Bytes(text.begin(), text.end()), Bytes{0x89, 'P', 'N'},
                           Bytes{0xFF, 0xD8}};
    for (const Bytes& bytes : cases) {
        const ImageError error = DecodeError([&] { return DecodeImage(bytes); });
        EXPECT_EQ(error.Kind(), ImageErrorKind::NotAnImage) << error.what();
        EXPECT_NE(std::string(error.what()).find("neither PNG nor JPEG"), std::string::npos);
    }
    // The format-specific decoders check the signature themselves, so a valid file of the other
    // format is NotAnImage and not Corrupt.
    EXPECT_EQ(DecodeError([] { return DecodePng(SmallJpeg()); }).Kind(),
              ImageErrorKind::NotAnImage);
    EXPECT_EQ(DecodeError([] { return DecodeJpeg(SmallPng()); }).Kind(),
              ImageErrorKind::NotAnImage);
}

TEST(DecodeErrors, SniffingPicksTheDecoderBySignature) {
    EXPECT_EQ(DecodeImage(SmallPng()).Format(), PixelFormat::RGBA8);
    EXPECT_EQ(DecodeImage(SmallJpeg()).Format(), PixelFormat::RGB8);
    EXPECT_EQ(SniffImageFormat(SmallPng()), ImageFileFormat::Png);
    EXPECT_EQ(SniffImageFormat(SmallJpeg()), ImageFileFormat::Jpeg);
    // An unknown signature is an ordinary result for sniffing: it gives an empty optional and no
    // exception.
    EXPECT_EQ(SniffImageFormat(Bytes{'G', 'I', 'F', '8', '9', 'a'}), std::nullopt);
}

TEST(DecodeErrors, TruncatedFilesAreRefusedAsTruncated) {
    const Bytes pngFile = SmallPng();
    const Bytes jpegFile = SmallJpeg();
    // The signature takes 8 bytes and the IHDR chunk another 25, up to byte 33. So 8 leaves the
    // signature alone, 20 cuts inside IHDR, 40 cuts just inside the next chunk, and the last size
    // drops one byte of the final CRC.
    for (std::size_t size : {std::size_t{8}, std::size_t{20}, std::size_t{40}, pngFile.size() / 2,
                             pngFile.size() - 1}) {
        const ImageError error = DecodeError([&] { return DecodeImage(Prefix(pngFile, size)); });
        EXPECT_EQ(error.Kind(), ImageErrorKind::Truncated) << size << ": " << error.what();
        EXPECT_NE(std::string(error.what()).find("PNG"), std::string::npos);
    }
    // Three bytes are just enough to be recognised as a JPEG here, while two were not in the test
    // above. The last size removes only the end marker, and even that must be reported.
    for (std::size_t size : {std::size_t{3}, std::size_t{30}, std::size_t{200}, jpegFile.size() / 2,
                             jpegFile.size() - 2}) {
        const ImageError error = DecodeError([&] { return DecodeImage(Prefix(jpegFile, size)); });
        EXPECT_EQ(error.Kind(), ImageErrorKind::Truncated) << size << ": " << error.what();
        EXPECT_NE(std::string(error.what()).find("JPEG"), std::string::npos);
    }
}

// A chunk is refused by the length it declares, before libpng allocates for it: this 41-byte
// file's text chunk claims 1951551059 bytes (found by fuzz_image).
TEST(DecodeErrors, PngChunksLongerThanTheFileAreRefusedBeforeAllocating) {
    const auto headerThen = [](std::initializer_list<std::uint8_t> tail) {
        Bytes bytes = png::Header(3, 3, 8, png::Grey, false);
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        return bytes;
    };
    // A chunk opens with its length in four bytes, high byte first: 0x74524E53 is 1951551059, and
    // 0x7FFFFFFF is 2147483647. In the gAMA case two data bytes are followed by a single byte of
    // the four-byte CRC, so the length check has to count the CRC as well.
    const struct {
        Bytes bytes;
        const char* expected;
    } cases[] = {
        {headerThen({0x74, 0x52, 0x4E, 0x53, 't', 'E', 'X', 't'}),
         "chunk 'tEXt' declares 1951551059 bytes"},
        {headerThen({0x7F, 0xFF, 0xFF, 0xFF, 'I', 'D', 'A', 'T', 0x78, 0x01, 0x01, 0x00}),
         "chunk 'IDAT' declares 2147483647 bytes"},
        // The chunk's data fits, but its CRC does not.
        {headerThen({0x00, 0x00, 0x00, 0x02, 'g', 'A', 'M', 'A', 0x00, 0x01, 0x02}),
         "chunk 'gAMA' declares 2 bytes"},
    };
    for (const auto& testCase : cases) {
        const ImageError error = DecodeError([&] { return DecodePng(testCase.bytes); });
        EXPECT_EQ(error.Kind(), ImageErrorKind::Truncated) << error.what();
        EXPECT_NE(std::string(error.what()).find(testCase.expected), std::string::npos)
            << error.what();
    }
}

TEST(DecodeErrors, CorruptPngsAreRefusedAsCorrupt) {
    Bytes flippedPixel = SmallPng();
    // XOR with a value other than zero is sure to change the byte, whatever it was.
    flippedPixel[flippedPixel.size() / 2] ^= 0x5A;  // inside IDAT: the chunk's CRC no longer fits

    Bytes badDepth = png::Header(4, 4, 7, png::Rgb, false);  // 7 bits per sample does not exist
    // Closes the hand-made files that use it with a proper end chunk, so that a missing end is not
    // what the decoder complains about.
    const Bytes iend = png::Chunk("IEND", {});
    badDepth.insert(badDepth.end(), iend.begin(), iend.end());

    Bytes badZlib = png::Header(2, 2, 8, png::Rgb, false);
    const Bytes garbage = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    const Bytes idat = png::Chunk("IDAT", garbage);  // valid CRC, invalid deflate stream
    badZlib.insert(badZlib.end(), idat.begin(), idat.end());
    badZlib.insert(badZlib.end(), iend.begin(), iend.end());

    // PNG does not allow a width of zero; it must be refused and not come back as an empty image.
    Bytes zeroWidth = png::Header(0, 4, 8, png::Rgb, false);
    zeroWidth.insert(zeroWidth.end(), iend.begin(), iend.end());

    Bytes junkChunks = png::Header(4, 4, 8, png::Rgb, false);
    // The zeros read as a chunk of length 0 whose type is not made of letters. Nothing is declared
    // beyond the end of the file, so the result is Corrupt and not Truncated.
    junkChunks.resize(junkChunks.size() + 64, 0);

    for (const Bytes& bytes : {flippedPixel, badDepth, badZlib, zeroWidth, junkChunks}) {
        const ImageError error = DecodeError([&] { return DecodePng(bytes); });
        EXPECT_EQ(error.Kind(), ImageErrorKind::Corrupt) << error.what();
        EXPECT_NE(std::string(error.what()).find("PNG decode: corrupt data"), std::string::npos);
    }
}

TEST(DecodeErrors, CorruptJpegsAreRefusedAsCorrupt) {
    const Bytes good = SmallJpeg();

    Bytes noComponents = good;
    // Length (2), precision (1), height (2) and width (2) come first, which puts the count at
    // offset 7.
    noComponents[FindJpegMarker(good, 0xC0) + 7] = 0;  // SOF0 component count

    Bytes twelveBit = good;
    twelveBit[FindJpegMarker(good, 0xC0) + 2] = 12;  // precision this build cannot decode

    Bytes badHuffman = good;
    const std::size_t dht = FindJpegMarker(good, 0xC4);
    // Behind the length (2) and the table's class and id (1) come 16 counts of codes per code
    // length, at offsets 3 to 18. Setting each to 255 claims 4080 codes, far more than the 256 a
    // table can hold.
    std::fill(badHuffman.begin() + static_cast<std::ptrdiff_t>(dht + 3),
              badHuffman.begin() + static_cast<std::ptrdiff_t>(dht + 19), 0xFF);

    Bytes scanGarbage = good;
    const std::size_t sos = FindJpegMarker(good, 0xDA);
    // With three components the scan header takes 12 bytes from `sos`, so 20 lies inside the
    // compressed data. The last bytes written are at most at size - 3, which leaves the two bytes
    // of the end marker alone and keeps the file from counting as truncated.
    for (std::size_t i = sos + 20; i + 3 < scanGarbage.size(); i += 2) {  // EOI stays
        scanGarbage[i] = 0xFF;  // 0xFF followed by a non-zero byte: markers inside the scan
        scanGarbage[i + 1] = 0x17;
    }

    for (const Bytes& bytes : {noComponents, twelveBit, badHuffman, scanGarbage}) {
        const ImageError error = DecodeError([&] { return DecodeJpeg(bytes); });
        EXPECT_EQ(error.Kind(), ImageErrorKind::Corrupt) << error.what();
        EXPECT_NE(std::string(error.what()).find("JPEG decode: corrupt data"), std::string::npos);
    }
}

// The header's size is checked against the budget before the pixels are allocated: 20000 x 20000
// RGBA would be 1.6 GB, and the file has no pixel data to fill it with.
TEST(DecodeErrors, HeadersOverTheBudgetAreRefusedBeforeAllocating) {
    // The cases test the two limits separately. 16385 x 1 and 20000 x 8 have few pixels but one
    // side too long, while 16384 x 16384 keeps to the side limit and has 268435456 pixels, four
    // times the allowed number.
    const struct {
        Bytes bytes;
        const char* expected;
    } cases[] = {
        {PngClaiming(20000, 20000), "PNG decode: 20000 x 20000 pixels is over the decode budget"},
        {PngClaiming(16385, 1), "PNG decode: 16385 x 1 pixels is over the decode budget"},
        {PngClaiming(16384, 16384), "PNG decode: 16384 x 16384 pixels is over the decode budget"},
        {JpegClaiming(60000, 60000), "JPEG decode: 60000 x 60000 pixels is over the decode budget"},
        {JpegClaiming(20000, 8), "JPEG decode: 20000 x 8 pixels is over the decode budget"},
    };
    for (const auto& testCase : cases) {
        const ImageError error = DecodeError([&] { return DecodeImage(testCase.bytes); });
        EXPECT_EQ(error.Kind(), ImageErrorKind::TooLarge);
        EXPECT_NE(std::string(error.what()).find(testCase.expected), std::string::npos)
            << error.what();
        // The message names both limits, whichever of them was exceeded.
        EXPECT_NE(std::string(error.what()).find("(16384 per side, 67108864 pixels in all)"),
                  std::string::npos)
            << error.what();
    }
}

TEST(DecodeErrors, CallersCanTightenTheBudget) {
    const Bytes pngFile = EncodePng(NoiseImage(64, 48, PixelFormat::RGB8));
    const Bytes jpegFile = EncodeJpeg(PhotoLikeImage(64, 48, PixelFormat::RGB8));
    ImageDecodeLimits sides;
    // The pictures are 64 x 48, so this is one short of the longer side. The area limit below is
    // 3071 for 3072 pixels, also one short. Each object tightens one limit and leaves the others
    // at their defaults.
    sides.MaxSide = 63;
    ImageDecodeLimits area;
    area.MaxPixels = 64 * 48 - 1;
    ImageDecodeLimits bytes;
    // Limits the size of the encoded file, not of the picture; both files are expected to be
    // longer than this.
    bytes.MaxEncodedBytes = 100;
    for (const ImageDecodeLimits& limits : {sides, area, bytes}) {
        EXPECT_EQ(DecodeError([&] { return DecodeImage(pngFile, limits); }).Kind(),
                  ImageErrorKind::TooLarge);
        EXPECT_EQ(DecodeError([&] { return DecodeImage(jpegFile, limits); }).Kind(),
                  ImageErrorKind::TooLarge);
    }
    ImageDecodeLimits exact;
    // Limits are inclusive: a side of exactly 64 and exactly 3072 pixels must still decode.
    exact.MaxSide = 64;
    exact.MaxPixels = 64 * 48;
    EXPECT_EQ(DecodeImage(pngFile, exact).Width(), 64);
    EXPECT_EQ(DecodeImage(jpegFile, exact).Width(), 64);
}

// Damaged copies of valid files either decode or throw ImageError; nothing else may happen (the
// sanitizer build checks for leaks and stray reads on the jump paths).
TEST(DecodeErrors, RandomDamageNeverEscapesAsAnythingButImageError) {
    // A fixed seed gives the same damage on each run, so a failing round can be repeated.
    std::mt19937 random(20240611);
    for (const Bytes& original : {SmallPng(), SmallJpeg()}) {
        for (int round = 0; round < 300; ++round) {
            Bytes damaged = original;
            // Between 1 and 8 bytes are overwritten. A new value may equal the old one or hit a
            // byte that does not matter, which is why a successful decode is accepted below.
            const int flips = 1 + static_cast<int>(random() % 8);
            for (int i = 0; i < flips; ++i) {
                damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
            }
            if (round % 3 == 0) {
                // Keeps at least 3 bytes and drops at least one: for 100 bytes the new size lies
                // between 3 and 99.
                damaged.resize(3 + random() % (damaged.size() - 3));
            }
            try {
                const Image image = DecodeImage(damaged);
                // If the damaged file decodes, the result must be a real picture; returning an
                // empty one would hide the error.
                EXPECT_FALSE(image.Empty());
            } catch (const ImageError&) {
            }
        }
    }
}

TEST(ImageFiles, SavedFilesLoadBackAndReplaceTheOldOnes) {
    const Image picture = NoiseImage(23, 9, PixelFormat::RGBA8);
    // An older picture of another size and format under the same name, so that the comparison
    // below fails if the second save does not replace it.
    SavePngFile("picture.png", NoiseImage(5, 5, PixelFormat::RGB8));
    SavePngFile("picture.png", picture);
    // PNG is lossless, so the pixels must match exactly. The JPEG further down loses detail and is
    // compared by its mean error.
    EXPECT_TRUE(LoadImageFile("picture.png") == picture);
    EXPECT_FALSE(std::filesystem::exists("picture.png.partial"));

    const Image photo = PhotoLikeImage(50, 30, PixelFormat::RGB8);
    SaveJpegFile("photo.jpg", photo, 92);
    const Image loaded = LoadImageFile("photo.jpg");
    EXPECT_LT(testing::MeanAbsoluteError(loaded, photo), 2.0);
}

TEST(ImageFiles, UnreadableAndForeignFilesNameThePath) {
    const ImageError missing = DecodeError([] { return LoadImageFile("no-such-file.png"); });
    EXPECT_EQ(missing.Kind(), ImageErrorKind::Io);
    EXPECT_NE(std::string(missing.what()).find("no-such-file.png"), std::string::npos);

    const testing::ScratchFolder scratch;
    const std::filesystem::path notes = scratch / "notes.png";
    // The temporary stream is destroyed at the end of this statement, which writes out and closes
    // the file before it is loaded.
    std::ofstream(notes) << "not a picture";
    const ImageError foreign = DecodeError([&] { return LoadImageFile(notes); });
    // The name ends in .png, but the content decides.
    EXPECT_EQ(foreign.Kind(), ImageErrorKind::NotAnImage);
    EXPECT_NE(std::string(foreign.what()).find("notes.png"), std::string::npos);

    const ImageError unwritable = DecodeError([&] {
        SavePngFile(scratch / "no-such-folder" / "picture.png",
                    NoiseImage(2, 2, PixelFormat::RGB8));
        // Only there to fit the signature DecodeError expects. It is reached when the save did not
        // throw, and DecodeError then records a failure.
        return Image();
    });
    EXPECT_EQ(unwritable.Kind(), ImageErrorKind::Io);
}

}  // namespace
}  // namespace engine
