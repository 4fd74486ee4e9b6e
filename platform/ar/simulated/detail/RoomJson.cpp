/*
 * Reads the values that room and camera-path files share out of a JSON reader. Each array reader
 * settles the element count before it touches an element, and the range limits travel with each
 * number, so a caller gets either a complete value or an error. The functions keep no state and
 * can be called in any order.
 */
#include "platform/ar/simulated/detail/RoomJson.h"

#include <cmath>

namespace platform::detail {

std::string ReadName(const engine::JsonReader& value) {
    std::string name = value.String();
    // The limit counts bytes, not characters, so a name in a multi-byte encoding reaches it
    // sooner.
    if (name.empty() || name.size() > MaxNameBytes) {
        value.Refuse(fmt::format("a name of 1 to {} bytes", MaxNameBytes));
    }
    return name;
}

engine::Vector2 ReadVector2(const engine::JsonReader& value, float limit) {
    value.RequireArray(2, 2);
    return {value.At(0).Float(-limit, limit), value.At(1).Float(-limit, limit)};
}

engine::Vector3 ReadVector3(const engine::JsonReader& value, float limit) {
    value.RequireArray(3, 3);
    return {value.At(0).Float(-limit, limit), value.At(1).Float(-limit, limit),
            value.At(2).Float(-limit, limit)};
}

engine::Color ReadColor(const engine::JsonReader& value) {
    value.RequireArray(3, 4);
    engine::Color color;
    color.r = value.At(0).Float(0.0f, 1.0f);
    color.g = value.At(1).Float(0.0f, 1.0f);
    color.b = value.At(2).Float(0.0f, 1.0f);
    // The size decides whether there is a fourth element to read; [0.1, 0.1, 0.12] comes out
    // opaque.
    color.a = value.Size() == 4 ? value.At(3).Float(0.0f, 1.0f) : 1.0f;
    return color;
}

engine::Quaternion ReadRotation(const engine::JsonReader& object) {
    const auto rotation = object.Find("rotation");
    const auto euler = object.Find("euler");
    if (rotation && euler) {
        object.Fail("give \"rotation\" or \"euler\", not both");
    }
    if (euler) {
        return engine::Quaternion::Euler(ReadVector3(*euler, 100000.0f));
    }
    if (!rotation) {
        return engine::Quaternion::Identity();
    }
    rotation->RequireArray(4, 4);
    double q[4];
    for (std::size_t i = 0; i < 4; ++i) {
        q[i] = rotation->At(i).Float(-1.0e6f, 1.0e6f);
    }
    // Dividing by the length makes a unit quaternion: [0, 3, 0, 4] has length 5 and becomes [0,
    // 0.6, 0, 0.8].
    const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (length < 1e-6) {
        rotation->Refuse("a rotation [x, y, z, w] that is not all zero");
    }
    return {static_cast<float>(q[0] / length), static_cast<float>(q[1] / length),
            static_cast<float>(q[2] / length), static_cast<float>(q[3] / length)};
}

}  // namespace platform::detail
