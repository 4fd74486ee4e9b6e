#pragma once
// An object template: the description of a tree of scene objects that the catalogue builds on
// request (see AssetCatalog::Instantiate). Its file is one JSON object, the root node:
//
//   {
//     "name": "TemplateBox",
//     "active": true,                       default true
//     "layer": 0,                           0..31, or a layer name resolved when instantiated
//     "tag": "Untagged",
//     "position": [0, 0, 0],                local; default zero
//     "rotation": [0, 0, 0, 1],             local quaternion (x, y, z, w); or
//     "euler": [0, 90, 0],                  local Euler degrees; default identity
//     "scale": [1, 1, 1],                   or one number; default 1
//     "components": [
//       {"type": "TrelkTemplateStickerObject", "enabled": true, "fields": {"key": "value"}}
//     ],
//     "children": [ { ...a node... } ]
//   }
//
// Component types are names looked up in a ComponentRegistry when the template is instantiated;
// their fields are free JSON that the registered component reads. Parsing checks the structure
// only (at most 32 levels, 4096 nodes, component fields 256 levels deep) and throws AssetError
// (InvalidTemplate) naming the node path, then the key path inside that node, then the problem:
// "template TemplateBox: TemplateBox/Lid: components[1].enabled: expected true or false, got a
// string". A key that is present must hold a value of its kind (null is refused). Any thread.

#include "engine/base/math.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

struct TemplateComponent {
    std::string Type;
    bool Enabled = true;
    nlohmann::ordered_json Fields = nlohmann::ordered_json::object();
};

struct TemplateNode {
    std::string Name;
    bool Active = true;
    // An index 0..31 or a layer name.
    std::variant<int, std::string> Layer = 0;
    std::string Tag = "Untagged";
    Vector3 Position;
    Quaternion Rotation;
    Vector3 Scale = Vector3::One();
    std::vector<TemplateComponent> Components;
    std::vector<TemplateNode> Children;
};

class ObjectTemplate {
public:
    static constexpr int MaxDepth = 32;
    static constexpr int MaxNodes = 4096;
    // Levels of arrays and objects in one component's fields, the fields object included.
    static constexpr int MaxFieldDepth = 256;

    // `source` names the template in error messages (its key).
    [[nodiscard]] static ObjectTemplate Parse(std::string_view json, const std::string& source);

    [[nodiscard]] const TemplateNode& Root() const { return _root; }
    [[nodiscard]] const std::string& Name() const { return _root.Name; }
    [[nodiscard]] int NodeCount() const { return _nodeCount; }

private:
    TemplateNode _root;
    int _nodeCount = 0;
};

}  // namespace engine
