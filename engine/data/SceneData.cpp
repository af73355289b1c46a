#include "engine/data/SceneData.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "engine/content/ObjectTemplate.h"
#include "engine/core/ComponentType.h"
#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/data/Json.h"
#include "engine/log/Log.h"

namespace engine {

namespace {

struct ComponentNode {
    const ComponentType* type = nullptr;
    bool enabled = true;
    std::vector<std::pair<const FieldDesc*, data::Json>> fields;
};

struct ObjectNode {
    std::string name;
    std::string tag = "Untagged";
    int layer = 0;
    bool active = true;
    Vector3 position{};
    Quaternion rotation{};
    Vector3 scale{1, 1, 1};
    std::vector<ComponentNode> components;
    std::vector<ObjectNode> children;
    std::string path;  // from the document's root
};

class DocumentError {
public:
    std::string text;
};

bool ReadNumbers(const data::Json& v, float* out, size_t n) {
    if (v.is_array()) {
        if (v.size() != n) return false;
        for (size_t i = 0; i < n; ++i) {
            if (!v[i].is_number()) return false;
            out[i] = v[i].get<float>();
        }
        return true;
    }
    if (v.is_object()) {
        static const char* const xyzw[] = {"x", "y", "z", "w"};
        static const char* const rgba[] = {"r", "g", "b", "a"};
        const char* const* names = v.contains("r") ? rgba : xyzw;
        for (size_t i = 0; i < n; ++i) {
            auto it = v.find(names[i]);
            if (it == v.end()) {
                if (names == rgba && i == 3) {
                    out[i] = 1;
                    continue;
                }
                return false;
            }
            if (!it->is_number()) return false;
            out[i] = it->get<float>();
        }
        return true;
    }
    return false;
}

bool ReadQuaternion(const data::Json& v, Quaternion& q) {
    float f[4];
    if (v.is_array() && v.size() == 3 && ReadNumbers(v, f, 3)) {
        q = Quaternion::Euler(f[0], f[1], f[2]);
        return true;
    }
    if (v.is_object() && v.contains("euler")) {
        if (!ReadNumbers(v["euler"], f, 3)) return false;
        q = Quaternion::Euler(f[0], f[1], f[2]);
        return true;
    }
    if (ReadNumbers(v, f, 4)) {
        q = Quaternion{f[0], f[1], f[2], f[3]};
        return true;
    }
    return false;
}

// A reference field to an object template may name one that the document holds itself:
// {"template": "<name>"} (a text alone is a catalogue key).
bool IsHeldTemplateRef(const FieldType& t, const data::Json& v) {
    return t.kind == FieldKind::AssetRef && t.assetType == ObjectTemplate::kAssetType && v.is_object() &&
           v.size() == 1 && v.contains("template") && v["template"].is_string();
}

std::string KindName(const FieldType& t) {
    switch (t.kind) {
        case FieldKind::Bool:
            return "a bool";
        case FieldKind::Int:
        case FieldKind::Int64:
        case FieldKind::Enum:
            return "an integer";
        case FieldKind::Float:
        case FieldKind::Double:
            return "a number";
        case FieldKind::String:
            return "a text";
        case FieldKind::Vector2:
            return "a 2-vector";
        case FieldKind::Vector3:
            return "a 3-vector";
        case FieldKind::Vector4:
            return "a 4-vector";
        case FieldKind::Quaternion:
            return "a rotation";
        case FieldKind::Color:
            return "a colour";
        case FieldKind::GameObjectRef:
            return "an object path";
        case FieldKind::ComponentRef:
            return "a component reference";
        case FieldKind::AssetRef:
            return t.assetType == ObjectTemplate::kAssetType ? "an asset key or {\"template\": name}"
                                                             : "an asset key";
        case FieldKind::AssetKey:
            return "an asset key";
        case FieldKind::List:
            return "a list";
    }
    return "a value";
}

}  // namespace

struct SceneDocument::Impl {
    std::string fileName;
    std::string sceneName;
    bool isTemplate = false;
    std::vector<ObjectNode> roots;
    size_t objectCount = 0;
    const AssetSource* assets = nullptr;
    // Object templates held by the document itself ("templates"), by their root's name.
    std::unordered_map<std::string, std::shared_ptr<ObjectTemplate>> templates;

    // ---- parsing and checking ----

    [[noreturn]] void Fail(const std::string& objectPath, const std::string& what) const {
        throw DocumentError{fileName + ": " + (objectPath.empty() ? std::string("<document>") : objectPath) +
                            ": " + what};
    }

    void ParseObject(const data::Json& j, const std::string& parentPath, ObjectNode& node) {
        if (!j.is_object()) Fail(parentPath, "an object entry must be a JSON object");
        auto name = j.find("name");
        if (name == j.end() || !name->is_string()) Fail(parentPath, "an object needs a \"name\" text");
        node.name = name->get<std::string>();
        node.path = parentPath.empty() ? node.name : parentPath + "/" + node.name;
        ++objectCount;
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string& key = it.key();
            const data::Json& v = it.value();
            if (key == "name") continue;
            if (key == "tag") {
                if (!v.is_string()) Fail(node.path, "\"tag\" must be a text");
                node.tag = v.get<std::string>();
            } else if (key == "layer") {
                if (v.is_number_integer()) {
                    node.layer = v.get<int>();
                } else if (v.is_string()) {
                    node.layer = Layers::NameToLayer(v.get<std::string>());
                    if (node.layer < 0) Fail(node.path, "unknown layer \"" + v.get<std::string>() + "\"");
                } else {
                    Fail(node.path, "\"layer\" must be a number or a layer name");
                }
                if (node.layer < 0 || node.layer >= Layers::kCount) Fail(node.path, "\"layer\" out of range");
            } else if (key == "active") {
                if (!v.is_boolean()) Fail(node.path, "\"active\" must be a bool");
                node.active = v.get<bool>();
            } else if (key == "position") {
                if (!ReadNumbers(v, &node.position.x, 3)) Fail(node.path, "\"position\" must be a 3-vector");
            } else if (key == "rotation") {
                if (!ReadQuaternion(v, node.rotation))
                    Fail(node.path, "\"rotation\" must be Euler angles or a quaternion");
            } else if (key == "scale") {
                if (!ReadNumbers(v, &node.scale.x, 3)) Fail(node.path, "\"scale\" must be a 3-vector");
            } else if (key == "components") {
                if (!v.is_array()) Fail(node.path, "\"components\" must be a list");
                for (const auto& c : v) node.components.push_back(ParseComponent(c, node.path));
            } else if (key == "children") {
                if (!v.is_array()) Fail(node.path, "\"children\" must be a list");
                for (const auto& c : v) {
                    node.children.emplace_back();
                    ParseObject(c, node.path, node.children.back());
                }
            } else {
                Fail(node.path, "unknown object member \"" + key + "\"");
            }
        }
    }

    ComponentNode ParseComponent(const data::Json& j, const std::string& path) {
        if (!j.is_object()) Fail(path, "a component entry must be a JSON object");
        auto type = j.find("type");
        if (type == j.end() || !type->is_string()) Fail(path, "a component needs a \"type\" text");
        ComponentNode node;
        const std::string typeName = type->get<std::string>();
        node.type = ComponentRegistry::Find(typeName);
        if (!node.type) Fail(path, "unknown component type \"" + typeName + "\"");
        if (typeName == "Transform") Fail(path, "the Transform is set through position, rotation and scale");
        if (!node.type->create) Fail(path, "component type \"" + typeName + "\" cannot be created");
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it.key() == "type") continue;
            if (it.key() == "enabled") {
                if (!it->is_boolean()) Fail(path, typeName + ".enabled: must be a bool");
                node.enabled = it->get<bool>();
            } else if (it.key() == "fields") {
                if (!it->is_object()) Fail(path, typeName + ": \"fields\" must be an object");
                for (auto f = it->begin(); f != it->end(); ++f) {
                    const FieldDesc* desc = node.type->FindField(f.key());
                    if (!desc) Fail(path, typeName + "." + f.key() + ": unknown field");
                    CheckShape(*desc->type, f.value(), path, typeName + "." + f.key());
                    node.fields.emplace_back(desc, f.value());
                }
            } else {
                Fail(path, typeName + ": unknown component member \"" + it.key() + "\"");
            }
        }
        return node;
    }

    void CheckShape(const FieldType& t, const data::Json& v, const std::string& path,
                    const std::string& field) {
        float tmp[4];
        Quaternion q;
        bool ok = true;
        switch (t.kind) {
            case FieldKind::Bool:
                ok = v.is_boolean();
                break;
            case FieldKind::Int:
            case FieldKind::Int64:
            case FieldKind::Enum:
                ok = v.is_number_integer();
                break;
            case FieldKind::Float:
            case FieldKind::Double:
                ok = v.is_number();
                break;
            case FieldKind::String:
                ok = v.is_string();
                break;
            case FieldKind::Vector2:
                ok = ReadNumbers(v, tmp, 2);
                break;
            case FieldKind::Vector3:
                ok = ReadNumbers(v, tmp, 3);
                break;
            case FieldKind::Vector4:
                ok = ReadNumbers(v, tmp, 4);
                break;
            case FieldKind::Color:
                ok = ReadNumbers(v, tmp, 4) || (v.is_array() && v.size() == 3 && ReadNumbers(v, tmp, 3));
                break;
            case FieldKind::Quaternion:
                ok = ReadQuaternion(v, q);
                break;
            case FieldKind::GameObjectRef:
                ok = v.is_null() || v.is_string();
                break;
            case FieldKind::ComponentRef:
                ok = v.is_null() || v.is_string() ||
                     (v.is_object() && v.contains("object") && v["object"].is_string());
                break;
            case FieldKind::AssetRef:
                ok = v.is_null() || v.is_string() || IsHeldTemplateRef(t, v);
                break;
            case FieldKind::AssetKey:
                ok = v.is_null() || v.is_string();
                break;
            case FieldKind::List:
                ok = v.is_array();
                if (ok) {
                    for (size_t i = 0; i < v.size(); ++i) {
                        CheckShape(*t.element, v[i], path, field + "[" + std::to_string(i) + "]");
                    }
                }
                break;
        }
        if (!ok) Fail(path, field + ": expected " + KindName(t));
    }

    // "templates": a list of template objects that fields of this document hold directly. Each is checked
    // as a template document of its own; names must differ.
    void ParseHeldTemplates(const data::Json& list) {
        if (!list.is_array()) Fail("", "\"templates\" must be a list");
        for (const auto& entry : list) {
            if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string()) {
                Fail("templates", "a template entry needs a \"name\" text");
            }
            const std::string name = entry["name"].get<std::string>();
            if (templates.contains(name)) Fail("templates/" + name, "a second template of this name");
            std::string error;
            auto document = Parse(data::DumpJson(data::Json{{"template", entry}}), fileName + "#templates",
                                  error, assets);
            if (!document) throw DocumentError{error};
            templates.emplace(name, std::make_shared<ObjectTemplate>(std::move(document)));
        }
    }

    // References are checked once the whole tree is known.
    const ObjectNode* FindPath(std::string_view path) const {
        size_t slash = path.find('/');
        std::string_view first = path.substr(0, slash);
        for (const auto& r : roots) {
            if (r.name != first) continue;
            const ObjectNode* node = &r;
            std::string_view rest =
                slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
            while (!rest.empty() && node) {
                size_t s = rest.find('/');
                std::string_view part = rest.substr(0, s);
                const ObjectNode* next = nullptr;
                for (const auto& c : node->children) {
                    if (c.name == part) {
                        next = &c;
                        break;
                    }
                }
                node = next;
                rest = s == std::string_view::npos ? std::string_view() : rest.substr(s + 1);
            }
            if (node) return node;
        }
        return nullptr;
    }

    static const ComponentType* RefTargetType(const FieldType& t, const data::Json& v) {
        if (v.is_object() && v.contains("component") && v["component"].is_string()) {
            return ComponentRegistry::Find(v["component"].get<std::string>());
        }
        return t.componentType ? t.componentType() : nullptr;
    }

    void CheckRefs(const FieldType& t, const data::Json& v, const std::string& path,
                   const std::string& field) {
        switch (t.kind) {
            case FieldKind::GameObjectRef:
                if (v.is_string() && !FindPath(v.get<std::string>())) {
                    Fail(path, field + ": reference to a missing object \"" + v.get<std::string>() + "\"");
                }
                break;
            case FieldKind::ComponentRef: {
                if (v.is_null()) break;
                std::string target = v.is_string() ? v.get<std::string>() : v["object"].get<std::string>();
                const ObjectNode* node = FindPath(target);
                if (!node) Fail(path, field + ": reference to a missing object \"" + target + "\"");
                const ComponentType* want = RefTargetType(t, v);
                const ComponentType* declared = t.componentType ? t.componentType() : nullptr;
                if (!want || (declared && !want->IsA(*declared))) {
                    Fail(path, field + ": component type does not match the field");
                }
                if (want->name == "Transform") break;
                bool found = false;
                for (const auto& c : node->components) found = found || c.type->IsA(*want);
                if (!found) Fail(path, field + ": \"" + target + "\" has no " + want->name);
                break;
            }
            case FieldKind::AssetRef:
                if (IsHeldTemplateRef(t, v) && !templates.contains(v["template"].get<std::string>())) {
                    Fail(path, field + ": reference to a missing template \"" +
                                   v["template"].get<std::string>() + "\"");
                }
                if (v.is_string() && assets && !assets->FindAsset(t.assetType, v.get<std::string>())) {
                    Fail(path, field + ": missing asset \"" + v.get<std::string>() + "\"");
                }
                break;
            case FieldKind::List:
                for (size_t i = 0; i < v.size(); ++i)
                    CheckRefs(*t.element, v[i], path, field + "[" + std::to_string(i) + "]");
                break;
            default:
                break;
        }
    }

    void CheckAllRefs(const ObjectNode& node) {
        for (const auto& c : node.components) {
            for (const auto& [desc, value] : c.fields)
                CheckRefs(*desc->type, value, node.path, c.type->name + "." + desc->name);
        }
        for (const auto& child : node.children) CheckAllRefs(child);
    }

    // ---- building ----

    struct Built {
        std::unordered_map<const ObjectNode*, GameObject*> objects;
        std::unordered_map<std::string, GameObject*> byPath;
    };

    GameObject* Create(World& world, const ObjectNode& node, Transform* parent, Built& built) const {
        GameObject* go = world.CreateUnplaced(node.name);
        go->setTag(node.tag);
        go->setLayer(node.layer);
        detail::ObjectBuilder::SetActiveSelf(*go, node.active);
        Transform* t = go->transform();
        detail::ObjectBuilder::SetLocal(*t, node.position, node.rotation, node.scale);
        if (parent) detail::ObjectBuilder::AttachChild(*parent, *t);
        for (const auto& c : node.components)
            detail::ObjectBuilder::AddComponent(*go, c.type->create(), c.enabled);
        built.objects[&node] = go;
        built.byPath[node.path] = go;
        for (const auto& child : node.children) Create(world, child, t, built);
        return go;
    }

    void Assign(const FieldType& t, const data::Json& v, void* out, const Built& built) const {
        switch (t.kind) {
            case FieldKind::Bool:
                *static_cast<bool*>(out) = v.get<bool>();
                break;
            case FieldKind::Int:
                *static_cast<int*>(out) = v.get<int>();
                break;
            case FieldKind::Int64:
                *static_cast<std::int64_t*>(out) = v.get<std::int64_t>();
                break;
            case FieldKind::Enum: {
                std::int64_t value = v.get<std::int64_t>();
                std::memcpy(out, &value, static_cast<size_t>(t.enumSize));  // little-endian low bytes
                break;
            }
            case FieldKind::Float:
                *static_cast<float*>(out) = v.get<float>();
                break;
            case FieldKind::Double:
                *static_cast<double*>(out) = v.get<double>();
                break;
            case FieldKind::String:
                *static_cast<std::string*>(out) = v.get<std::string>();
                break;
            case FieldKind::Vector2:
                ReadNumbers(v, &static_cast<Vector2*>(out)->x, 2);
                break;
            case FieldKind::Vector3:
                ReadNumbers(v, &static_cast<Vector3*>(out)->x, 3);
                break;
            case FieldKind::Vector4:
                ReadNumbers(v, &static_cast<Vector4*>(out)->x, 4);
                break;
            case FieldKind::Color: {
                auto* c = static_cast<Color*>(out);
                if (!ReadNumbers(v, &c->r, 4)) {
                    ReadNumbers(v, &c->r, 3);
                    c->a = 1;
                }
                break;
            }
            case FieldKind::Quaternion:
                ReadQuaternion(v, *static_cast<Quaternion*>(out));
                break;
            case FieldKind::AssetKey:
                static_cast<AssetReference*>(out)->key = v.is_string() ? v.get<std::string>() : std::string();
                break;
            case FieldKind::GameObjectRef: {
                auto& ref = *static_cast<RefBase*>(out);
                ref = v.is_string() ? RefBase(Lookup(built, v.get<std::string>())) : RefBase();
                break;
            }
            case FieldKind::ComponentRef: {
                auto& ref = *static_cast<RefBase*>(out);
                if (v.is_null()) {
                    ref = RefBase();
                    break;
                }
                std::string target = v.is_string() ? v.get<std::string>() : v["object"].get<std::string>();
                GameObject* go = Lookup(built, target);
                const ComponentType* want = RefTargetType(t, v);
                ref = RefBase(go && want ? go->GetComponent(*want) : nullptr);
                break;
            }
            case FieldKind::AssetRef: {
                auto& ref = *static_cast<RefBase*>(out);
                if (IsHeldTemplateRef(t, v)) {
                    ref = RefBase(templates.at(v["template"].get<std::string>()).get());
                    break;
                }
                Object* asset = nullptr;
                if (v.is_string() && assets) asset = assets->FindAsset(t.assetType, v.get<std::string>());
                if (v.is_string() && !asset) {
                    Log::Error(fileName + ": missing asset \"" + v.get<std::string>() + "\"");
                }
                ref = RefBase(asset);
                break;
            }
            case FieldKind::List: {
                t.list.resize(out, v.size());
                for (size_t i = 0; i < v.size(); ++i) Assign(*t.element, v[i], t.list.at(out, i), built);
                break;
            }
        }
    }

    static GameObject* Lookup(const Built& built, const std::string& path) {
        auto it = built.byPath.find(path);
        return it == built.byPath.end() ? nullptr : it->second;
    }

    void SetFields(const ObjectNode& node, const Built& built) const {
        GameObject* go = built.objects.at(&node);
        for (size_t i = 0; i < node.components.size(); ++i) {
            Component* comp = go->components()[i + 1].get();
            for (const auto& [desc, value] : node.components[i].fields)
                Assign(*desc->type, value, desc->Get(*comp), built);
        }
        for (const auto& child : node.children) SetFields(child, built);
    }
};

SceneDocument::SceneDocument() : impl_(std::make_unique<Impl>()) {}
SceneDocument::~SceneDocument() = default;

std::shared_ptr<SceneDocument> SceneDocument::Parse(std::string_view text, std::string fileName,
                                                    std::string& error, const AssetSource* assets) {
    auto parsed = data::ParseJson(text);
    if (!parsed.ok()) {
        error = fileName + ": " + parsed.error;
        return nullptr;
    }
    std::shared_ptr<SceneDocument> doc(new SceneDocument());
    Impl& d = *doc->impl_;
    d.fileName = std::move(fileName);
    d.assets = assets;
    try {
        const data::Json& j = *parsed.value;
        if (!j.is_object()) d.Fail("", "a scene document must be a JSON object");
        if (auto held = j.find("templates"); held != j.end()) d.ParseHeldTemplates(*held);
        if (auto t = j.find("template"); t != j.end()) {
            d.isTemplate = true;
            d.roots.emplace_back();
            d.ParseObject(*t, "", d.roots.back());
            d.sceneName = d.roots.back().name;
        } else {
            auto s = j.find("scene");
            if (s == j.end() || !s->is_string())
                d.Fail("", "a scene document needs \"scene\" (its name) or \"template\"");
            d.sceneName = s->get<std::string>();
            auto objects = j.find("objects");
            if (objects != j.end()) {
                if (!objects->is_array()) d.Fail("", "\"objects\" must be a list");
                for (const auto& o : *objects) {
                    d.roots.emplace_back();
                    d.ParseObject(o, "", d.roots.back());
                }
            }
        }
        for (const auto& r : d.roots) d.CheckAllRefs(r);
    } catch (const DocumentError& e) {
        error = e.text;
        return nullptr;
    } catch (const std::exception& e) {
        error = d.fileName + ": " + e.what();
        return nullptr;
    }
    return doc;
}

std::shared_ptr<SceneDocument> SceneDocument::ParseFile(const std::string& path, std::string& error,
                                                        const AssetSource* assets) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read";
        return nullptr;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    return Parse(ss.str(), path, error, assets);
}

bool SceneDocument::isTemplate() const {
    return impl_->isTemplate;
}
const std::string& SceneDocument::sceneName() const {
    return impl_->sceneName;
}
const std::string& SceneDocument::fileName() const {
    return impl_->fileName;
}
const std::string& SceneDocument::rootName() const {
    static const std::string empty;
    return impl_->roots.empty() ? empty : impl_->roots.front().name;
}
size_t SceneDocument::objectCount() const {
    return impl_->objectCount;
}

std::vector<GameObject*> SceneDocument::Instantiate(World& world, Scene* scene, Transform* parent) const {
    Impl::Built built;
    if (!impl_->templates.empty()) {
        Scene* target = parent ? parent->gameObject()->scene() : scene;
        if (!target) target = world.sceneManager().GetActiveScene();
        if (target) {
            for (const auto& [name, held] : impl_->templates) target->KeepAlive(held);
        }
    }
    std::vector<GameObject*> roots;
    roots.reserve(impl_->roots.size());
    for (const auto& r : impl_->roots) roots.push_back(impl_->Create(world, r, parent, built));
    for (const auto& r : impl_->roots) impl_->SetFields(r, built);
    // Into the frame lists, then placed: Awake and OnEnable run with every field already set.
    for (GameObject* go : roots) detail::ObjectBuilder::RegisterAll(world, *go);
    for (GameObject* go : roots) world.Place(go, parent ? parent->gameObject()->scene() : scene);
    return roots;
}

SceneBuilder SceneDocument::Builder(World& world) const {
    // The builder keeps no reference to the document beyond the load; callers hold the document.
    return [this, &world](Scene& scene, std::string&) {
        Instantiate(world, &scene);
        return true;
    };
}

}  // namespace engine
