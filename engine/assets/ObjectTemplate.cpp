#include "engine/assets/ObjectTemplate.h"

#include "engine/assets/AssetError.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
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

class NodeParser {
public:
    explicit NodeParser(const std::string& source) : _source(source) {}

    TemplateNode Parse(const OrderedJson& item, const std::string& parentPath, int depth) {
        if (depth > ObjectTemplate::MaxDepth) {
            Fail(parentPath,
                 fmt::format("nesting goes deeper than {} levels", ObjectTemplate::MaxDepth));
        }
        if (++_nodes > ObjectTemplate::MaxNodes) {
            Fail(parentPath, fmt::format("more than {} nodes", ObjectTemplate::MaxNodes));
        }
        if (!item.is_object()) {
            Fail(parentPath.empty() ? "<root>" : parentPath + "/?", "a node must be an object");
        }
        TemplateNode node;
        const OrderedJson* name = Member(item, "name");
        if (name == nullptr || !name->is_string() || name->get<std::string>().empty()) {
            Fail(parentPath.empty() ? "<root>" : parentPath + "/?",
                 "a node needs a non-empty \"name\"");
        }
        node.Name = name->get<std::string>();
        const std::string path = parentPath.empty() ? node.Name : parentPath + "/" + node.Name;

        if (const OrderedJson* active = Member(item, "active")) {
            node.Active = Bool(*active, path, "active");
        }
        if (const OrderedJson* layer = Member(item, "layer")) {
            if (layer->is_number_integer()) {
                const auto index = layer->get<std::int64_t>();
                if (index < 0 || index > 31) {
                    Fail(path, "\"layer\" must be 0 to 31 or a layer name");
                }
                node.Layer = static_cast<int>(index);
            } else if (layer->is_string() && !layer->get<std::string>().empty()) {
                node.Layer = layer->get<std::string>();
            } else {
                Fail(path, "\"layer\" must be 0 to 31 or a layer name");
            }
        }
        if (const OrderedJson* tag = Member(item, "tag")) {
            if (!tag->is_string()) {
                Fail(path, "\"tag\" must be a string");
            }
            node.Tag = tag->get<std::string>();
        }
        if (const OrderedJson* position = Member(item, "position")) {
            node.Position = Vec3(*position, path, "position");
        }
        const OrderedJson* rotation = Member(item, "rotation");
        const OrderedJson* euler = Member(item, "euler");
        if (rotation != nullptr && euler != nullptr) {
            Fail(path, "give either \"rotation\" or \"euler\", not both");
        }
        if (rotation != nullptr) {
            // In double, where the squares of any float stay finite, so that large quaternions
            // normalise too instead of collapsing to zero.
            const auto values = Numbers(*rotation, 4, path, "rotation");
            double q[4];
            for (size_t i = 0; i < 4; ++i) {
                q[i] = values[i];
            }
            const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
            if (length < 1e-6) {
                Fail(path, "\"rotation\" is a zero quaternion");
            }
            node.Rotation = {static_cast<float>(q[0] / length), static_cast<float>(q[1] / length),
                             static_cast<float>(q[2] / length), static_cast<float>(q[3] / length)};
        } else if (euler != nullptr) {
            node.Rotation = Quaternion::Euler(Vec3(*euler, path, "euler"));
        }
        if (const OrderedJson* scale = Member(item, "scale")) {
            if (scale->is_number()) {
                const float s = Finite(*scale, path, "scale");
                node.Scale = {s, s, s};
            } else {
                node.Scale = Vec3(*scale, path, "scale");
            }
        }
        if (const OrderedJson* components = Member(item, "components")) {
            if (!components->is_array()) {
                Fail(path, "\"components\" must be an array");
            }
            for (size_t i = 0; i < components->size(); ++i) {
                node.Components.push_back(ParseComponent((*components)[i], path, i));
            }
        }
        if (const OrderedJson* children = Member(item, "children")) {
            if (!children->is_array()) {
                Fail(path, "\"children\" must be an array");
            }
            for (const auto& child : *children) {
                node.Children.push_back(Parse(child, path, depth + 1));
            }
        }
        return node;
    }

    [[nodiscard]] int Nodes() const { return _nodes; }

private:
    [[noreturn]] void Fail(const std::string& path, const std::string& problem) const {
        throw AssetError(AssetErrorKind::InvalidTemplate,
                         fmt::format("template {}: {}: {}", _source, path, problem));
    }

    static const OrderedJson* Member(const OrderedJson& object, const char* name) {
        auto it = object.find(name);
        return it == object.end() ? nullptr : &*it;
    }

    bool Bool(const OrderedJson& value, const std::string& path, const char* what) const {
        if (!value.is_boolean()) {
            Fail(path, fmt::format("\"{}\" must be true or false", what));
        }
        return value.get<bool>();
    }

    float Finite(const OrderedJson& value, const std::string& path, const char* what) const {
        // A double past the float range is finite but would become infinity.
        if (!value.is_number() || !std::isfinite(value.get<double>()) ||
            std::fabs(value.get<double>()) > std::numeric_limits<float>::max()) {
            Fail(path, fmt::format("\"{}\" must hold finite numbers within the float range", what));
        }
        return static_cast<float>(value.get<double>());
    }

    std::vector<float> Numbers(const OrderedJson& value, size_t count, const std::string& path,
                               const char* what) const {
        if (!value.is_array() || value.size() != count) {
            Fail(path, fmt::format("\"{}\" must be an array of {} numbers", what, count));
        }
        std::vector<float> out;
        for (const auto& item : value) {
            out.push_back(Finite(item, path, what));
        }
        return out;
    }

    Vector3 Vec3(const OrderedJson& value, const std::string& path, const char* what) const {
        const auto v = Numbers(value, 3, path, what);
        return {v[0], v[1], v[2]};
    }

    TemplateComponent ParseComponent(const OrderedJson& item, const std::string& path,
                                     size_t index) const {
        const std::string where = fmt::format("{} (component {})", path, index);
        if (!item.is_object()) {
            Fail(where, "a component must be an object");
        }
        TemplateComponent component;
        const OrderedJson* type = Member(item, "type");
        if (type == nullptr || !type->is_string() || type->get<std::string>().empty()) {
            Fail(where, "a component needs a non-empty \"type\"");
        }
        component.Type = type->get<std::string>();
        if (const OrderedJson* enabled = Member(item, "enabled")) {
            component.Enabled = Bool(*enabled, where, "enabled");
        }
        if (const OrderedJson* fields = Member(item, "fields")) {
            if (!fields->is_object()) {
                Fail(where, fmt::format("the fields of {} must be an object", component.Type));
            }
            if (NestsDeeperThan(*fields, ObjectTemplate::MaxFieldDepth)) {
                Fail(where,
                     fmt::format("the fields of {} nest arrays and objects deeper than {} levels",
                                 component.Type, ObjectTemplate::MaxFieldDepth));
            }
            component.Fields = *fields;
        }
        return component;
    }

    const std::string& _source;
    int _nodes = 0;
};

}  // namespace

ObjectTemplate ObjectTemplate::Parse(std::string_view json, const std::string& source) {
    OrderedJson root = OrderedJson::parse(json, nullptr, false);
    if (root.is_discarded()) {
        std::string detail;
        try {
            [[maybe_unused]] const auto parsed = OrderedJson::parse(json);
        } catch (const OrderedJson::exception& error) {
            detail = error.what();
        }
        throw AssetError(AssetErrorKind::InvalidTemplate,
                         fmt::format("template {}: not valid JSON ({})", source, detail));
    }
    NodeParser parser(source);
    ObjectTemplate result;
    result._root = parser.Parse(root, {}, 1);
    result._nodeCount = parser.Nodes();
    return result;
}

}  // namespace engine
