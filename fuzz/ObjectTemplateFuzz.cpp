// Fuzzes the object template reader. A bad template must fail with AssetError (InvalidTemplate)
// and nothing else; a template that reads keeps the documented bounds: at most 32 levels and
// 4096 nodes (counted right), named nodes, layers 0..31 or a name, finite positions and scales,
// unit rotations, typed components with object fields.
#include "engine/assets/AssetError.h"
#include "engine/assets/ObjectTemplate.h"
#include "fuzz/FuzzSupport.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace {

using engine::ObjectTemplate;
using engine::TemplateNode;

bool Finite(const engine::Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Walks the subtree depth first and returns its node count, this node included, which the entry
// point compares with the reader's own count. The root comes in at depth 1, and path grows by one
// name per level so that a failed check can tell where the node sits.
int CheckNode(const TemplateNode& node, int depth, const std::string& path) {
    fuzz::Check(depth <= ObjectTemplate::MaxDepth, "nodes nest at most 32 levels", path);
    fuzz::Check(!node.Name.empty(), "every node is named", path);
    if (const int* layer = std::get_if<int>(&node.Layer)) {
        fuzz::Check(*layer >= 0 && *layer <= 31, "a layer index is 0 to 31", path);
    } else {
        fuzz::Check(!std::get<std::string>(node.Layer).empty(), "a layer name is not empty", path);
    }
    fuzz::Check(Finite(node.Position), "a position is finite", path);
    fuzz::Check(Finite(node.Scale), "a scale is finite", path);
    const engine::Quaternion& q = node.Rotation;
    // The squares can overflow to infinity or carry a NaN, so the length itself is tested rather
    // than each component. With the tolerance of 0.001, a length of 1.0005 passes and 1.002 fails.
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    fuzz::Check(std::isfinite(length) && std::fabs(length - 1.0f) < 1e-3f,
                "a rotation is a unit quaternion", path);
    for (const engine::TemplateComponent& component : node.Components) {
        fuzz::Check(!component.Type.empty() && component.Fields.is_object(),
                    "a component has a type and object fields", path);
    }
    // A leaf returns 1; a root with two leaf children returns 1 + 1 + 1 = 3.
    int nodes = 1;
    for (const TemplateNode& child : node.Children) {
        nodes += CheckNode(child, depth + 1, path + "/" + child.Name);
    }
    return nodes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<ObjectTemplate> parsed;
    // Just AssetError is caught, so an exception of another type leaves the function and ends the
    // run as a finding.
    try {
        parsed = ObjectTemplate::Parse(text, "FuzzTemplate");
    } catch (const engine::AssetError& error) {
        fuzz::Check(error.Kind() == engine::AssetErrorKind::InvalidTemplate,
                    "a bad template is InvalidTemplate", error.what());
        return 0;
    }
    // The catch block returns, so parsed holds a template from here on.
    const int nodes = CheckNode(parsed->Root(), 1, parsed->Name());
    fuzz::Check(nodes == parsed->NodeCount(), "the node count is the number of nodes");
    fuzz::Check(nodes <= ObjectTemplate::MaxNodes, "a template has at most 4096 nodes");
    fuzz::Check(parsed->Name() == parsed->Root().Name, "the template is named after its root");
    return 0;
}
