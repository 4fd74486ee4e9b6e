#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/) from small valid inputs.

Seeds are kept small (a few hundred bytes, a few KiB at most) so that the fuzzer mutates them
quickly. The JPEG seeds are encoded by a tiny TurboJPEG program compiled on the fly (needs cc
and libturbojpeg's headers, which the build already needs). Run from anywhere:

    python3 fuzz/make_seeds.py

Reproducers of findings are added to the corpora by hand and are not touched here.
"""

import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

FUZZ = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(FUZZ, "corpus")


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


def compact(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False)


# ---- PNG ----------------------------------------------------------------------------------------

def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(width, height, bit_depth, color_type, rows, extra=b"", interlace=0):
    """rows: the filtered scanlines (each starting with its filter byte), already interlaced."""
    ihdr = struct.pack(">IIBBBBB", width, height, bit_depth, color_type, 0, 0, interlace)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def packed_row(samples, bit_depth):
    if bit_depth == 8:
        return bytes(samples)
    if bit_depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    out, acc, bits = bytearray(), 0, 0
    for s in samples:
        acc = (acc << bit_depth) | s
        bits += bit_depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


def plain_rows(pixels, bit_depth, filter_type=0):
    return [bytes([filter_type]) + packed_row(row, bit_depth) for row in pixels]


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
         (0, 1, 1, 2)]


def adam7_rows(pixels, channels, bit_depth):
    height, width = len(pixels), len(pixels[0]) // channels
    rows = []
    for x0, y0, dx, dy in ADAM7:
        for y in range(y0, height, dy):
            samples = []
            for x in range(x0, width, dx):
                samples += pixels[y][x * channels:(x + 1) * channels]
            if samples:
                rows.append(b"\x00" + packed_row(samples, bit_depth))
    return rows


def png_seeds():
    rgb = [[(x * 60 + y * 20 + c * 90) % 256 for x in range(4) for c in range(3)] for y in range(3)]
    write("image", "rgb8.png", png(4, 3, 8, 2, plain_rows(rgb, 8)))
    # Sub, Up, Average and Paeth filters over RGBA (the bytes need not be "right" for a filter).
    rgba = [[(x * 70 + y * 30 + c * 50) % 256 for x in range(3) for c in range(4)] for y in range(4)]
    rows = [bytes([f]) + bytes(r) for f, r in zip([1, 2, 3, 4], rgba)]
    write("image", "rgba8_filters.png", png(3, 4, 8, 6, rows))
    palette = chunk(b"PLTE", bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255]))
    trns = chunk(b"tRNS", bytes([255, 128, 0]))
    indexed = [[(x + y) % 4 for x in range(4)] for y in range(4)]
    write("image", "palette2_trns.png", png(4, 4, 2, 3, plain_rows(indexed, 2), palette + trns))
    grey1 = [[(x + y) % 2 for x in range(9)] for y in range(2)]
    write("image", "grey1.png", png(9, 2, 1, 0, plain_rows(grey1, 1)))
    grey_alpha16 = [[1000, 65535, 30000, 0], [65535, 12345, 0, 65535]]
    write("image", "grey_alpha16.png", png(2, 2, 16, 4, plain_rows(grey_alpha16, 16)))
    grey_trns = chunk(b"tRNS", struct.pack(">H", 7))
    grey8 = [[x * 7 for x in range(3)] for _ in range(3)]
    ancillary = (chunk(b"gAMA", struct.pack(">I", 45455)) + chunk(b"sRGB", b"\x00") +
                 chunk(b"tEXt", b"Comment\x00fuzz") + chunk(b"pHYs", struct.pack(">IIB", 2835, 2835, 1)))
    write("image", "grey8_trns_ancillary.png", png(3, 3, 8, 0, plain_rows(grey8, 8), grey_trns + ancillary))
    rgb5 = [[(x * 50 + y * 40 + c * 70) % 256 for x in range(5) for c in range(3)] for y in range(5)]
    write("image", "rgb8_interlaced.png", png(5, 5, 8, 2, adam7_rows(rgb5, 3, 8), interlace=1))
    rgb16 = [[(x * 9000 + c * 20000) % 65536 for x in range(2) for c in range(3)] for _ in range(2)]
    write("image", "rgb16.png", png(2, 2, 16, 2, plain_rows(rgb16, 16)))


# ---- JPEG ---------------------------------------------------------------------------------------

JPEG_PROGRAM = r"""
#include <stdio.h>
#include <stdlib.h>
#include <turbojpeg.h>
/* usage: out.jpg width height subsampling(0=444,1=422,2=420,3=grey) progressive quality */
int main(int argc, char** argv) {
    int w = atoi(argv[2]), h = atoi(argv[3]), samp = atoi(argv[4]), prog = atoi(argv[5]);
    int quality = atoi(argv[6]);
    unsigned char* rgb = malloc((size_t)w * h * 3);
    for (int i = 0; i < w * h * 3; ++i) rgb[i] = (unsigned char)((i * 37) ^ (i / 3 * 11));
    tjhandle handle = tjInitCompress();
    unsigned char* out = NULL;
    unsigned long size = 0;
    int flags = prog ? TJFLAG_PROGRESSIVE : 0;
    int subs[] = {TJSAMP_444, TJSAMP_422, TJSAMP_420, TJSAMP_GRAY};
    if (tjCompress2(handle, rgb, w, 0, h, TJPF_RGB, &out, &size, subs[samp], quality, flags) != 0) {
        fprintf(stderr, "%s\n", tjGetErrorStr2(handle));
        return 1;
    }
    FILE* f = fopen(argv[1], "wb");
    fwrite(out, 1, size, f);
    fclose(f);
    return 0;
}
"""


def jpeg_seeds():
    with tempfile.TemporaryDirectory() as scratch:
        source = os.path.join(scratch, "jpeg_seeds.c")
        program = os.path.join(scratch, "jpeg_seeds")
        with open(source, "w") as out:
            out.write(JPEG_PROGRAM)
        subprocess.run(["cc", "-O1", source, "-o", program, "-lturbojpeg"], check=True)
        folder = os.path.join(CORPUS, "image")
        os.makedirs(folder, exist_ok=True)
        for name, args in [("baseline420.jpg", "8 8 2 0 50"), ("baseline444.jpg", "9 7 0 0 40"),
                           ("baseline422.jpg", "16 8 1 0 30"), ("grey.jpg", "8 8 3 0 50"),
                           ("progressive420.jpg", "16 16 2 1 40")]:
            subprocess.run([program, os.path.join(folder, name)] + args.split(), check=True)


# ---- engine/ui ----------------------------------------------------------------------------------

def ui_seeds():
    write("flow_graph", "creation.json", compact({
        "name": "Creation", "start": "Init", "views": ["Init", "Scanning"],
        "states": {
            "Init": {"show": ["InitView"], "hide": ["ScanningView"], "on": {"AppInitComplete": "Scanning"}},
            "Scanning": {"show": ["ScanningView"], "hide": ["InitView"], "hideOthers": True,
                         "instant": False, "on": {"PlaneFound": "Placing", "Back": "Init"}},
            "Placing": {"show": ["PlacingView"], "instant": True},
            "Video": {"show": ["VideoView"], "hideOthers": True},
        },
        "any": {"ShowVideoPlayer": "Video"}}))
    write("flow_graph", "minimal.json", '{"start":"A","states":{"A":{}}}')
    # The asset pack's own graphs, as the scenes load them.
    graphs = os.path.join(FUZZ, "..", "assets", "sources", "graphs")
    if os.path.isdir(graphs):
        for name in sorted(os.listdir(graphs)):
            with open(os.path.join(graphs, name), "rb") as graph:
                write("flow_graph", "pack_" + name, graph.read())
    write("flow_graph", "self_loop.json",
          '{"start":"A","states":{"A":{"on":{"Again":"A"}},"B":{"hide":["V"]}},"any":{"Go":"B"}}')

    write("localization", "two_languages.json", compact({
        "default": "German",
        "languages": {
            "English": {"Animals": "Animals", "Next": "Next", "Quote": "Say \"hi\"\n"},
            "German": {"Animals": "Tiere", "Empty": "", "Umlaut": "Grüße ✓"}}}))
    write("localization", "one_language.json", '{"languages":{"English":{"Fun":"Fun"}}}')
    write("localization", "pack_excerpt.json", compact({
        "default": "English",
        "languages": {"English": {
            "CloudAnchorErrorInternal": "Something went wrong with the anchor service. Please try again.",
            "Animals": "Animals", "Food": "Food", "Plants": "Plants"}}}))


# ---- module/core --------------------------------------------------------------------------------

def core_seeds():
    write("settings", "all_keys.json", json.dumps({
        "CurrentConfiguration": "Default",
        "DebugAuthToken": None, "TestSprayID": "ab12", "AutoResolveCloudAnchorInEditor": True,
        "AutoHostCloudAnchorsInEditor": False, "UserImportedImage": "Textures/Photo",
        "UserImportedImageMaxFileSize": 2048, "MaxTextureSize": 512.0, "EditorLatitude": 52.52,
        "EditorLongitude": 13.405, "DesiredUpdateDistance": 1.0, "DesiredAccuracy": 1.0,
        "LocationUpdateRate": 1.5,
        "ConfigurationName": "Local", "ServerAddress": "http://127.0.0.1:8080", "ApiVersion": "/v1/",
        "IsMergedBuild": False, "AllowAnalytics": True, "AllowLogTracking": False,
        "AllowDynamicContentPlacementView": True, "AssetCatalogueProfile": "local",
        "PlaneFadeDuration": 0.5, "WatermarkTexture": "Textures/Watermark",
        "SavedImagesFolderName": "Trelk.AR Images",
        "maxRecordingTime": 10.0, "videoWidth": 720, "videoHeight": 1280}, indent=1))
    write("settings", "defaults.json", '{"CurrentConfiguration":"Default"}')
    write("settings", "big_numbers.json",
          '{"CurrentConfiguration":"Default","UserImportedImageMaxFileSize":2147483647,'
          '"MaxTextureSize":3.4e38,"videoWidth":65534,"videoHeight":2,"maxRecordingTime":1e-30}')

    write("safe_area", "phone.json", '{"left":0,"right":0,"top":96,"bottom":63}')
    write("safe_area", "extra_members.json",
          '{"left":12,"right":12,"top":0,"bottom":0,"cutout":{"left":1},"unit":"px"}')


# ---- engine/assets ------------------------------------------------------------------------------

SHA = "b62284e146396065f75c00a3a6795845f6625eab4011dbc206431b0f262c7980"


def bundle(files, index=None):
    if index is None:
        index = compact({"files": [{"path": path, "size": len(data)} for path, data in files]})
    index = index.encode("utf-8")
    return (b"TRELKBND" + struct.pack("<II", 1, len(index)) + index +
            b"".join(data for _, data in files))


def assets_seeds():
    write("catalog", "sample.json", json.dumps({
        "format": 1, "contentVersion": "sample-1",
        "bundles": [{"name": "templates", "file": "templates.bundle", "size": 3220, "sha256": SHA}],
        "entries": [
            {"key": "Atlas_Fun_Animals_Stickers", "type": "spritesheet",
             "file": "sheets/Atlas_Fun_Animals_Stickers.png", "labels": ["StickerSheets", "Theme_Fun"],
             "pixelsPerUnit": 100,
             "frames": [{"name": "cat_sticker", "rect": [0, 256, 128, 128], "pivot": [0.5, 0.5]},
                        {"name": "dog_sticker", "rect": [128, 256, 128, 128]}]},
            {"key": "Font_Sans", "type": "font", "name": "Sans", "file": "fonts/DejaVuSans.ttf",
             "labels": ["UIFonts"]},
            {"key": "TemplateBox", "type": "template", "file": "templates/TemplateBox.json",
             "bundle": "templates", "labels": ["TemplateContent"]},
            {"key": "Watermark", "type": "texture", "file": "textures/watermark.png",
             "pixelsPerUnit": 256.5}]}, indent=1))
    write("catalog", "every_type.json", compact({
        "format": 1,
        "entries": [{"key": "k" + t, "type": t, "file": "f/" + t} for t in
                    ["texture", "font", "template", "video", "binary", "json"]]}))
    write("catalog", "address.json", 'Atlas_Fun_Animals_Stickers[cat_sticker]\n{"format":1,"entries":[]}')

    write("object_template", "box.json", json.dumps({
        "name": "TemplateBox", "layer": 0, "tag": "Untagged",
        "components": [{"type": "TrelkTemplateStickerObject", "fields": {"key": "TemplateBox"}}],
        "children": [
            {"name": "Base", "position": [0, 0.05, 0], "scale": [0.2, 0.1, 0.2],
             "components": [{"type": "MeshRenderer", "fields": {"mesh": "Cube", "color": [0.8, 0.5, 0.2, 1]}},
                            {"type": "BoxCollider", "enabled": False, "fields": {}}]},
            {"name": "Lid", "position": [0, 0.11, 0], "euler": [0, 45, 0], "scale": 0.2,
             "active": False, "layer": "CreationZone"}]}, indent=1))
    write("object_template", "rotation.json",
          '{"name":"Ring","rotation":[0,0.70710677,0,0.70710677],"children":[{"name":"A","children":'
          '[{"name":"B","children":[{"name":"C"}]}]}]}')
    write("object_template", "minimal.json", '{"name":"N"}')

    write("asset_bundle", "two_files.bundle",
          bundle([("templates/TemplateBox.json", b'{"name":"TemplateBox"}'), ("data/empty.bin", b"")]))
    write("asset_bundle", "empty.bundle", bundle([]))
    write("asset_bundle", "one_file.bundle", bundle([("a", b"\x00\x01\x02")]))


# ---- apps/trelk-devserver -----------------------------------------------------------------------

JPEG_HEAD = b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xff\xd9"
PNG_HEAD = b"\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR"
MP4_HEAD = b"\x00\x00\x00\x18ftypmp42\x00\x00\x00\x00mp42isom"


def published_record(**changes):
    record = {
        "id": "", "stickers": [{"StickerTheme": "Summer", "StickerCategory": "Beach",
                                "StickerTextureName": "Sun_01",
                                "StickerTransform": {"Position": {"x": 0.1, "y": 0.0, "z": -0.25},
                                                     "Rotation": {"x": 0.0, "y": 0.70710677, "z": 0.0, "w": 0.70710677},
                                                     "Scale": {"x": 1.0, "y": 1.0, "z": 1.0}},
                                "OrderInLayer": 1}],
        "texts": [], "userPictures": [{"UserPicture": {"url": "/data/cache/userPicture0.png"},
                                        "OrderInLayer": 2}],
        "customContent": "{\"AddressablePrefabs\":[]}",
        "title": "Beach day", "screenShotPath": "/data/cache/screenshot.jpg",
        "sprayContextPath": "/data/cache/context.jpg", "sprayPath": "",
        "geopoint": {"lat": 52.520008, "lng": 13.404954}, "cloudAnchorId": "ua-1234abcd",
        "createdAt": "2024-03-05T10:15:30.1234567Z", "charity": {"id": 7, "name": "Ocean Cleanup Fund"},
        "previewVideo": {"path": "/data/cache/photosphere.mp4", "duration": 8466, "width": 591,
                         "height": 1280},
        "dataVersion": "2"}
    record.update(changes)
    return compact(record)


def upload(parts):
    return b"\n".join(b"--part " + name.encode() + b"\n" + content for name, content in parts)


def devserver_seeds():
    write("devserver_upload", "full.txt", upload([
        ("spray", published_record().encode()), ("screenShot", JPEG_HEAD),
        ("sprayContext", JPEG_HEAD), ("userPicture0", PNG_HEAD), ("previewVideo", MP4_HEAD)]))
    write("devserver_upload", "photo_only.txt", upload([
        ("spray", published_record(userPictures=None, previewVideo=None,
                                   sprayContextPath=None).encode()),
        ("screenShot", b"GIF89a\x01\x00\x01\x00")]))
    write("devserver_upload", "remote_addresses.txt", upload([
        ("spray", published_record(screenShotPath={"url": "https://cdn.example.org/a.jpg"},
                                   sprayContextPath="HTTP://cdn.example.org/b.jpg", userPictures=[],
                                   previewVideo={"path": "", "thumbnailPath": None}).encode())]))
    write("devserver_upload", "missing_part.txt", upload([("spray", published_record().encode())]))

    write("devserver_requests", "collect.txt", 'C{"spray_id":"sample-1"}')
    write("devserver_requests", "uncollect.txt", 'U{"spray_id":"unknown-id"}')
    write("devserver_requests", "donate.txt", 'D{"sprayId":"sample-1","charityId":7}')
    write("devserver_requests", "spray.txt", "Ssample-1")
    write("devserver_requests", "file.txt", "F0123456789abcdef0123456789abcdef.png")
    write("devserver_requests", "bundle.txt", "Bcatalog.json")
    write("devserver_requests", "auth.txt", "ABearer  fuzz-token-1 ")

    pose = {"position": [0, 1.4, 0], "rotation": [0, 0, 0, 1]}
    turned = {"position": [0.5, 1.4, -1], "rotation": [0, 0.3826834, 0, 0.9238795]}
    write("cloud_anchors", "host.txt", "H" + compact({
        "worldId": "LivingRoom", "lifetimeDays": 365, "anchor": pose, "sessionOrigin": turned,
        "viewpoints": [pose, turned]}))
    write("cloud_anchors", "resolve.txt", "R" + compact({
        "cloudAnchorId": "a1b2c3", "worldId": "LivingRoom", "sessionOrigin": pose,
        "viewpoints": [turned]}))
    write("cloud_anchors", "poll.txt", "P" + compact({"sessionOrigin": pose, "viewpoints": [pose]}))
    write("cloud_anchors", "poll_empty.txt", "P{}")
    write("cloud_anchors", "fault.txt", "F" + compact({"operation": "host",
                                                      "state": "ErrorInternal", "count": 2}))
    write("cloud_anchors", "hang.txt", "F" + compact({"operation": "resolve", "hangSeconds": 2.5}))
    write("cloud_anchors", "answer.txt", "O" + compact({
        "operationId": "0a1b", "state": "Success", "cloudAnchorId": "c0ffee", "pose": turned}))
    write("cloud_anchors", "envelope.txt", "E" + compact({"code": 200, "msg": "OK",
                                                         "data": {"operationId": "0a1b",
                                                                  "state": "TaskInProgress"}}))


# ---- GIF ----------------------------------------------------------------------------------------

def lzw(indices, min_code_size):
    """GIF's variable-width LZW, with a clear code first and the end code last."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    table = {(i,): i for i in range(clear)}
    width, next_code = min_code_size + 1, end + 1
    out, acc, bits = bytearray(), 0, 0

    def emit(code):
        nonlocal acc, bits
        acc |= code << bits
        bits += width
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8

    emit(clear)
    run = ()
    for index in indices:
        grown = run + (index,)
        if grown in table:
            run = grown
            continue
        emit(table[run])
        if next_code < 4096:
            table[grown] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        run = (index,)
    if run:
        emit(table[run])
    emit(end)
    if bits:
        out.append(acc & 0xFF)
    blocks = b"".join(bytes([len(out[i:i + 255])]) + out[i:i + 255] for i in range(0, len(out), 255))
    return bytes([min_code_size]) + blocks + b"\x00"


def gif(width, height, frames, palette, loop=0):
    """frames: (left, top, w, h, indices, delay_cs, disposal, transparent_index or None)."""
    size_bits = max(1, (len(palette) - 1).bit_length()) - 1
    table = b"".join(bytes(c) for c in palette) + b"\x00\x00\x00" * ((2 << size_bits) - len(palette))
    out = b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80 | size_bits, 0, 0) + table
    if loop is not None:
        out += b"\x21\xff\x0bNETSCAPE2.0\x03\x01" + struct.pack("<H", loop) + b"\x00"
    for left, top, w, h, indices, delay, disposal, transparent in frames:
        flags = (disposal << 2) | (1 if transparent is not None else 0)
        out += b"\x21\xf9\x04" + struct.pack("<BHB", flags, delay, transparent or 0) + b"\x00"
        out += b"\x2c" + struct.pack("<HHHHB", left, top, w, h, 0)
        out += lzw(indices, max(2, size_bits + 1))
    return out + b"\x3b"


def gif_seeds():
    palette = [(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255)]
    still = gif(4, 4, [(0, 0, 4, 4, [1] * 16, 10, 1, None)], palette, loop=None)
    write("gif", "still.gif", still)
    animated = gif(6, 5, [
        (0, 0, 6, 5, [1] * 30, 10, 1, None),
        (1, 1, 3, 2, [2, 0, 2, 2, 0, 2], 5, 2, 0),
        (2, 2, 2, 2, [3, 3, 3, 3], 0, 3, None),
    ], palette)
    write("gif", "disposals.gif", animated)
    write("gif", "no_trailer.gif", animated[:-1])
    write("gif", "cut.gif", animated[: len(animated) * 2 // 3])

# ---- video --------------------------------------------------------------------------------------

def video_seeds():
    """Tiny MP4s as the recorder writes them (H.264, yuv420p, zero latency), made by Debian's
    ffmpeg; skipped with a note where it is not installed."""
    ffmpeg = shutil.which("ffmpeg")
    if ffmpeg is None:
        print("make_seeds: ffmpeg is not installed; the video seeds are left as they are")
        return
    with tempfile.TemporaryDirectory() as scratch:
        def encode(name, size, frames, faststart):
            out = os.path.join(scratch, name)
            command = [ffmpeg, "-v", "error", "-y", "-f", "lavfi",
                       "-i", "testsrc=size=%s:rate=10" % size, "-frames:v", str(frames),
                       "-c:v", "libx264", "-preset", "superfast", "-tune", "zerolatency",
                       "-pix_fmt", "yuv420p", "-g", "30"]
            if faststart:
                command += ["-movflags", "+faststart"]
            subprocess.run(command + [out], check=True)
            with open(out, "rb") as data:
                return data.read()
        front = encode("front.mp4", "16x16", 3, True)
        write("video", "index_first.mp4", front)
        write("video", "index_last.mp4", encode("back.mp4", "16x16", 3, False))
        write("video", "odd_size.mp4", encode("odd.mp4", "18x10", 2, True))
        write("video", "cut.mp4", front[: len(front) * 3 // 4])


def main():
    png_seeds()
    jpeg_seeds()
    ui_seeds()
    core_seeds()
    assets_seeds()
    devserver_seeds()
    video_seeds()
    gif_seeds()
    return 0


if __name__ == "__main__":
    sys.exit(main())
