#pragma once
// The records' one JSON form, used for everything the module sends, hands over or reads:
//   - compact (no indentation); null written as null; keys in the records' declared order;
//   - when read: missing keys keep the record's default, unknown keys are skipped, and a key
//     that matches no field exactly is matched to the field whose key differs only in case;
//   - vectors {"x","y","z"}, quaternions {"x","y","z","w"}, colours {"r","g","b","a"};
//   - 32-bit and 64-bit floats in the shortest text that reads back as the same value, always
//     with a fraction (1.0, 0.25, 1.0E+20); non-finite values cannot be written;
//   - dates as DateTime::ToIsoString; read with DateTime::ParseIso (an offset becomes UTC);
//   - a TrelkData (also inside an envelope) is written as published: its three picture keys
//     are moved to the end as plain texts: "screenShotPath" and "sprayContextPath" with the
//     pictures' addresses (null without picture), then "sprayPath" with "". Reading expects
//     the backend's form, where they are objects {"url": ...} or null; a plain string fails;
//   - values are read strictly (a number must be a JSON number, a flag true or false, an
//     integer a whole number within 32 bits, a float within the 32-bit range), except that an
//     integer where text is expected is kept as its digits (backends send numeric ids);
//   - texts nested deeper than 256 arrays or objects are refused.
//
// Supported T: every record of this folder (SmallRecords.h, StickerRecords.h, TrelkData.h,
// BackendBodies.h) and WebResponse<R> of each of them. Errors are RecordError with the key path.

#include "module/records/Fwd.h"

#include <string>
#include <string_view>

namespace trelk {

// Throws RecordError when a value cannot be written (a non-finite float, text that is not UTF-8).
template <class T>
[[nodiscard]] std::string ToJson(const T& record);

// Throws RecordError naming the key path and the problem, for example
// "stickers[2].StickerTransform.Position.x: expected a number, got a string".
template <class T>
[[nodiscard]] T FromJson(std::string_view text);

// Reads a TrelkData in the published form, the one ToJson writes and the host uploads: the
// three picture keys hold texts (the local paths; "sprayPath" "") or null, never the backend's
// {"url": ...} objects; everything else as FromJson reads it. For the tools that check what the
// module hands over: the module itself only ever reads the backend's form, with FromJson.
// Throws RecordError.
[[nodiscard]] TrelkData FromPublishedJson(std::string_view text);

// Reads into `record`, which changes only when the whole text has been read.
template <class T>
void ReadJsonInto(std::string_view text, T& record) {
    record = FromJson<T>(text);
}

}  // namespace trelk
