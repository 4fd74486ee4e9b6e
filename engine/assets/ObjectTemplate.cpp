#include "engine/assets/ObjectTemplate.h"

#include "engine/assets/AssetError.h"
#include "engine/base/JsonReader.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

namespace {

using OrderedJson = nlohmann::ordered_json;

// Measured without recursion, so that no input can exhaust the stack here; copying, comparing or
// writing a value recurses once per level, which is why deeper fields are refused.
bool NestsDeeperThan(const OrderedJson& value, int limit) {
    std::vector<std::pair<const OrderedJson*, int>> pending{{&value, 1}};
    while (!pending.empty()) {
        const auto [item, depth] = pending.back();
        pending.pop_back();
        if (!item->is_structured()) {
            continue;
        }
        if (depth > limit) {
            return true;
        }
        for (const auto& child : *item) {
            pending.emplace_back(&child, depth + 1);
        }
    }
    return false;
}

// Errors name the node by its path of names ("TemplateBox/Lid") and the place inside it by its
// key path ("components[2].fields"): the reader of each node starts a fresh key path, and
// _where follows the walk, so that a refusal from any depth is told where it happened.
class NodeParser {
public:
    explicit NodeParser(const std::string& source) : _source(source) {}

    TemplateNode ParseRoot(const OrderedJsonReader& root) {
        try {
            return Parse(root, {}, 1);
        } catch (const JsonReadError& error) {
            throw AssetError(
                AssetErrorKind::InvalidTemplate,
                _where.empty() ? fmt::format("template {}: {}", _source, error.what())
                               : fmt::format("template {}: {}: {}", _source, _where, error.what()));
        }
    }

    [[nodiscard]] int Nodes() const { return _nodes; }

private:
    // `item` is read with its key path from the parent node (or the root's empty one); `parentPath`
    // is the parent's node path, the prefix of errors until this node's name is known.
    TemplateNode Parse(const OrderedJsonReader& item, const std::string& parentPath, int depth) {
        _where = parentPath;
        if (depth > ObjectTemplate::MaxDepth) {
            item.Fail(fmt::format("nodes nest deeper than {} levels", ObjectTemplate::MaxDepth));
        }
        if (++_nodes > ObjectTemplate::MaxNodes) {
            item.Fail(fmt::format("more than {} nodes", ObjectTemplate::MaxNodes));
        }
        item.RequireObject();
        TemplateNode node;
        node.Name = item.Get("name").NonEmptyString("a node name");
        const std::string path = parentPath.empty() ? node.Name : parentPath + "/" + node.Name;
        _where = path;
        const OrderedJsonReader self(item.Value());

        if (const auto active = Member(self, "active")) {
            node.Active = active->Bool();
        }
        if (const auto layer = Member(self, "layer")) {
            if (layer->Value().is_number_integer()) {
                node.Layer = layer->Int(0, 31);
            } else {
                node.Layer = layer->NonEmptyString("an integer from 0 to 31 or a layer name");
            }
        }
        if (const auto tag = Member(self, "tag")) {
            node.Tag = tag->String();
        }
        if (const auto position = Member(self, "position")) {
            node.Position = Vec3(*position);
        }
        const auto rotation = Member(self, "rotation");
        const auto euler = Member(self, "euler");
        if (rotation && euler) {
            euler->Fail("expected either \"rotation\" or \"euler\", not both");
        }
        if (rotation) {
            // In double, where the squares of any float stay finite, so that large quaternions
            // normalise too instead of collapsing to zero.
            const auto values = rotation->Floats(4);
            double q[4];
            for (size_t i = 0; i < 4; ++i) {
                q[i] = values[i];
            }
            const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
            if (length < 1e-6) {
                rotation->Refuse("a quaternion that is not zero");
            }
            node.Rotation = {static_cast<float>(q[0] / length), static_cast<float>(q[1] / length),
                             static_cast<float>(q[2] / length), static_cast<float>(q[3] / length)};
        } else if (euler) {
            node.Rotation = Quaternion::Euler(Vec3(*euler));
        }
        if (const auto scale = Member(self, "scale")) {
            if (scale->Value().is_number()) {
                const float s = scale->Float();
                node.Scale = {s, s, s};
            } else if (scale->Value().is_array()) {
                node.Scale = Vec3(*scale);
            } else {
                scale->Expected("a number or an array of 3 numbers");
            }
        }
        if (const auto components = Member(self, "components")) {
            for (const OrderedJsonReader& component : components->Items()) {
                node.Components.push_back(ParseComponent(component));
            }
        }
        if (const auto children = Member(self, "children")) {
            for (const OrderedJsonReader& child : children->Items()) {
                node.Children.push_back(Parse(child, path, depth + 1));
                _where = path;
            }
        }
        return node;
    }

    // A member that is present, null included: a null where a value belongs is refused rather
    // than taken for the default.
    static std::optional<OrderedJsonReader> Member(const OrderedJsonReader& object,
                                                   std::string_view key) {
        if (object.Value().find(key) == object.Value().end()) {
            return std::nullopt;
        }
        return object.Get(key);
    }

    static Vector3 Vec3(const OrderedJsonReader& value) {
        const auto v = value.Floats(3);
        return {v[0], v[1], v[2]};
    }

    static TemplateComponent ParseComponent(const OrderedJsonReader& item) {
        item.RequireObject();
        TemplateComponent component;
        component.Type = item.Get("type").NonEmptyString("a component type name");
        if (const auto enabled = Member(item, "enabled")) {
            component.Enabled = enabled->Bool();
        }
        if (const auto fields = Member(item, "fields")) {
            fields->RequireObject();
            if (NestsDeeperThan(fields->Value(), ObjectTemplate::MaxFieldDepth)) {
                fields->Fail(fmt::format("nests arrays and objects deeper than {} levels",
                                         ObjectTemplate::MaxFieldDepth));
            }
            component.Fields = fields->Value();
        }
        return component;
    }

    const std::string& _source;
    std::string _where;
    int _nodes = 0;
};

}  // namespace

ObjectTemplate ObjectTemplate::Parse(std::string_view json, const std::string& source) {
    // No nesting limit here: the node and field limits are checked below, each named by its node.
    OrderedJson root;
    try {
        root = OrderedJsonReader::Parse(json, std::numeric_limits<int>::max());
    } catch (const JsonReadError& error) {
        throw AssetError(AssetErrorKind::InvalidTemplate,
                         fmt::format("template {}: {}", source, error.what()));
    }
    NodeParser parser(source);
    ObjectTemplate result;
    result._root = parser.ParseRoot(OrderedJsonReader(root));
    result._nodeCount = parser.Nodes();
    return result;
}

}  // namespace engine
