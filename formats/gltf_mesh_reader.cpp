/*
 * Turns one mesh of a parsed glTF model into a single MeshData. ReadMesh passes its triangle
 * primitives to ReadPrimitive, which fetches vertex data through ReadFloats and indices through
 * ReadIndices; both reach buffer memory only through ViewOf, which first checks the chain from
 * accessor to buffer view to buffer. Append then joins the checked parts into one vertex and index
 * list. Element counts are charged to the caller's ElementBudget before memory is set aside for
 * them. A failure travels up as one line, with ReadPrimitive and ReadMesh putting their context in
 * front.
 */
#include "formats/gltf_mesh_reader.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace content3d {
namespace {

// Where the elements of one accessor lie, after every bound has been checked.
struct AccessorView {
    // Points into the model's own buffer, so a view must not outlive the model or a change to that
    // buffer.
    const std::uint8_t* first = nullptr;
    // Bytes from the start of one element to the start of the next; larger than the element when
    // attributes are interleaved.
    std::size_t stride = 0;
    std::size_t count = 0;
    int component_type = 0;
};

std::string Name(const char* what, std::size_t index) {
    return std::string(what) + " " + std::to_string(index);
}

// Bytes per component. The 0 for other types is a marker that ViewOf turns into a failure, so
// later code can rely on a size of 1, 2 or 4.
std::size_t ComponentSize(int component_type) {
    switch (component_type) {
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            return 1;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
            return 2;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
        case TINYGLTF_COMPONENT_TYPE_FLOAT:
            return 4;
        default:
            return 0;  // types a mesh of ours never uses
    }
}

// `components` has to be the component count of `type` (3 for VEC3), since the range check uses it
// for the element size. Each index is checked before it is used as a subscript, so the order of
// the steps matters.
ReadResult<AccessorView> ViewOf(const tinygltf::Model& model, int accessor_index, int type,
                                std::size_t components) {
    using Result = ReadResult<AccessorView>;
    if (accessor_index < 0 || static_cast<std::size_t>(accessor_index) >= model.accessors.size()) {
        return Result::Failure("accessor index " + std::to_string(accessor_index) +
                               " out of range (" + std::to_string(model.accessors.size()) + ")");
    }
    const auto index = static_cast<std::size_t>(accessor_index);
    const tinygltf::Accessor& accessor = model.accessors[index];
    const std::string name = Name("accessor", index);
    if (accessor.sparse.isSparse) {
        return Result::Failure(name + " is sparse, which bundles do not use");
    }
    if (accessor.type != type) {
        return Result::Failure(name + " has the wrong element type");
    }
    const std::size_t component_size = ComponentSize(accessor.componentType);
    if (component_size == 0) {
        return Result::Failure(name + " has an unsupported component type");
    }
    if (accessor.bufferView < 0 ||
        static_cast<std::size_t>(accessor.bufferView) >= model.bufferViews.size()) {
        return Result::Failure(name + " refers to buffer view " +
                               std::to_string(accessor.bufferView) + ", which does not exist");
    }
    const tinygltf::BufferView& view =
        model.bufferViews[static_cast<std::size_t>(accessor.bufferView)];
    if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= model.buffers.size()) {
        return Result::Failure(name + ": its buffer view refers to buffer " +
                               std::to_string(view.buffer) + ", which does not exist");
    }
    const std::vector<unsigned char>& buffer =
        model.buffers[static_cast<std::size_t>(view.buffer)].data;
    // Compares by subtraction because byteOffset + byteLength could wrap. With a buffer of 100
    // bytes and an offset of 40, a length of 60 passes and 61 fails.
    if (view.byteOffset > buffer.size() || view.byteLength > buffer.size() - view.byteOffset) {
        return Result::Failure(name + ": its buffer view runs past the end of its buffer");
    }
    const std::size_t element_size = component_size * components;
    // A byteStride of 0 means tightly packed: a VEC3 of floats then advances by 4 * 3 = 12 bytes.
    const std::size_t stride = view.byteStride == 0 ? element_size : view.byteStride;
    if (stride < element_size || stride > 252) {
        return Result::Failure(name + " has an invalid stride " + std::to_string(stride));
    }
    // Must come before the range check, where count - 1 would wrap for 0. That check asks for full
    // strides up to the last element plus that element alone: 10 packed VEC3 floats need 9 * 12 +
    // 12 = 120 bytes after the accessor's offset.
    if (accessor.count == 0) {
        return Result::Failure(name + " is empty");
    }
    // count fits the view's bytes, so the products below cannot wrap.
    if (accessor.count > view.byteLength || accessor.byteOffset > view.byteLength ||
        (accessor.count - 1) * stride + element_size > view.byteLength - accessor.byteOffset) {
        return Result::Failure(name + " runs past the end of its buffer view");
    }
    return Result::Success(AccessorView{buffer.data() + view.byteOffset + accessor.byteOffset,
                                        stride, accessor.count, accessor.componentType});
}

// N and `type` must describe the same element, such as 3 with VEC3. One bad value fails the whole
// read; no partial list is returned.
template <std::size_t N>
ReadResult<std::vector<std::array<float, N>>> ReadFloats(const tinygltf::Model& model, int index,
                                                         int type, ElementBudget& budget) {
    using Result = ReadResult<std::vector<std::array<float, N>>>;
    auto view = ViewOf(model, index, type, N);
    if (!view) {
        return Result::Failure(view.Error());
    }
    // ViewOf also accepts integer components and sizes its range check by them, so copying floats
    // from such a view could run past its end.
    if (view->component_type != TINYGLTF_COMPONENT_TYPE_FLOAT) {
        return Result::Failure("accessor " + std::to_string(index) + " does not hold floats");
    }
    // Taken before the vector is sized, so an excessive count is refused without allocating.
    // Positions, normals and texture coordinates each pay for their own elements.
    if (!budget.Take(view->count)) {
        return Result::Failure("bundle holds too many vertices");
    }
    std::vector<std::array<float, N>> out(view->count);
    for (std::size_t i = 0; i < view->count; ++i) {
        // Copied bytewise because the offsets are not checked for float alignment.
        std::memcpy(out[i].data(), view->first + i * view->stride, sizeof(float) * N);
        for (float f : out[i]) {
            // A single infinite position would stretch the mesh's bounds to infinity.
            if (!std::isfinite(f)) {
                return Result::Failure("accessor " + std::to_string(index) +
                                       " holds a value that is not a finite number");
            }
        }
    }
    return Result::Success(std::move(out));
}

// Widens 1, 2 or 4 byte indices to 32 bits. Whether they point at existing vertices is checked in
// ReadPrimitive, which knows the vertex count.
ReadResult<std::vector<std::uint32_t>> ReadIndices(const tinygltf::Model& model, int index,
                                                   ElementBudget& budget) {
    using Result = ReadResult<std::vector<std::uint32_t>>;
    auto view = ViewOf(model, index, TINYGLTF_TYPE_SCALAR, 1);
    if (!view) {
        return Result::Failure(view.Error());
    }
    const std::size_t size = ComponentSize(view->component_type);
    // Floats and 32-bit indices are both 4 bytes wide, so the size alone cannot tell them apart.
    if (view->component_type == TINYGLTF_COMPONENT_TYPE_FLOAT) {
        return Result::Failure("index accessor " + std::to_string(index) + " holds floats");
    }
    if (!budget.Take(view->count)) {
        return Result::Failure("bundle holds too many triangle indices");
    }
    std::vector<std::uint32_t> out(view->count);
    for (std::size_t i = 0; i < view->count; ++i) {
        std::uint32_t value = 0;
        std::uint8_t bytes[4] = {};
        std::memcpy(bytes, view->first + i * view->stride, size);
        // Runs from the highest byte down to byte 0: the two bytes 34 12 (hex) give 0x12, then
        // 0x1234.
        for (std::size_t b = size; b-- > 0;) {
            value = value << 8 | bytes[b];  // little-endian
        }
        out[i] = value;
    }
    return Result::Success(std::move(out));
}

// The -1 for a missing attribute lets callers skip optional ones, while for POSITION it goes on to
// ViewOf, which rejects it.
int AttributeIndex(const tinygltf::Primitive& primitive, const char* name) {
    auto found = primitive.attributes.find(name);
    return found == primitive.attributes.end() ? -1 : found->second;
}

// One triangle primitive, read and checked on its own.
struct PrimitiveData {
    std::vector<std::array<float, 3>> positions;
    // Unset when the primitive lacks the attribute; when set, as long as `positions`. The same
    // holds for `texcoords`.
    std::optional<std::vector<std::array<float, 3>>> normals;
    std::optional<std::vector<std::array<float, 2>>> texcoords;
    // Counted from this part's own first vertex; Append shifts them to their place in the joined
    // mesh.
    std::vector<std::uint32_t> indices;
};

// Expects a triangle list; the mode is checked by ReadMesh, not here.
ReadResult<PrimitiveData> ReadPrimitive(const tinygltf::Model& model,
                                        const tinygltf::Primitive& primitive,
                                        ElementBudget& budget) {
    using Result = ReadResult<PrimitiveData>;
    PrimitiveData data;
    auto positions =
        ReadFloats<3>(model, AttributeIndex(primitive, "POSITION"), TINYGLTF_TYPE_VEC3, budget);
    if (!positions) {
        return Result::Failure("positions: " + positions.Error());
    }
    data.positions = std::move(*positions);
    const std::size_t vertices = data.positions.size();
    if (int normals = AttributeIndex(primitive, "NORMAL"); normals >= 0) {
        auto read = ReadFloats<3>(model, normals, TINYGLTF_TYPE_VEC3, budget);
        // Append reads normals by position index, so a shorter list would be read past its end.
        if (!read || read->size() != vertices) {
            return Result::Failure("normals: " +
                                   (read ? "count differs from positions" : read.Error()));
        }
        data.normals = std::move(*read);
    }
    if (int texcoords = AttributeIndex(primitive, "TEXCOORD_0"); texcoords >= 0) {
        auto read = ReadFloats<2>(model, texcoords, TINYGLTF_TYPE_VEC2, budget);
        if (!read || read->size() != vertices) {
            return Result::Failure("texture coordinates: " +
                                   (read ? "count differs from positions" : read.Error()));
        }
        data.texcoords = std::move(*read);
    }
    if (primitive.indices >= 0) {
        auto indices = ReadIndices(model, primitive.indices, budget);
        if (!indices) {
            return Result::Failure("indices: " + indices.Error());
        }
        data.indices = std::move(*indices);
    } else {
        // Without an index accessor the vertices form triangles in stored order (0 1 2, then 3 4
        // 5). The generated indices are charged to the budget like stored ones.
        if (!budget.Take(vertices)) {
            return Result::Failure("bundle holds too many triangle indices");
        }
        for (std::uint32_t i = 0; i < vertices; ++i) {
            data.indices.push_back(i);
        }
    }
    if (data.indices.size() % 3 != 0) {
        return Result::Failure("triangle list of " + std::to_string(data.indices.size()) +
                               " indices is not a whole number of triangles");
    }
    // Checked against this part alone, before joining: in a part of 4 vertices, index 5 would
    // otherwise end up on a vertex of the next part.
    for (std::uint32_t i : data.indices) {
        if (i >= vertices) {
            return Result::Failure("index " + std::to_string(i) + " past the " +
                                   std::to_string(vertices) + " vertices");
        }
    }
    return Result::Success(std::move(data));
}

// A flag may be true only if `part` has that attribute, because the optional is dereferenced
// unchecked. ReadMesh ensures this by combining the flags over all parts.
void Append(MeshData& mesh, const PrimitiveData& part, bool with_normals, bool with_texcoords) {
    // Taken before the loop adds vertices. If the mesh already holds 4, this part's index 2
    // becomes 6.
    const auto base = static_cast<std::uint32_t>(mesh.positions.size());
    for (std::size_t i = 0; i < part.positions.size(); ++i) {
        const auto& p = part.positions[i];
        mesh.positions.emplace_back(p[0], p[1], p[2]);
        if (with_normals) {
            const auto& n = (*part.normals)[i];
            mesh.normals.emplace_back(n[0], n[1], n[2]);
        }
        if (with_texcoords) {
            const auto& t = (*part.texcoords)[i];
            mesh.texcoords.emplace_back(t[0], t[1]);
        }
    }
    for (std::uint32_t i : part.indices) {
        mesh.indices.push_back(base + i);
    }
}

}  // namespace

// All or nothing: with 10 remaining, Take(4) leaves 6, and Take(7) then fails and still leaves 6.
// Comparing first keeps the subtraction from wrapping.
bool ElementBudget::Take(std::size_t count) {
    if (count > remaining) {
        return false;
    }
    remaining -= count;
    return true;
}

namespace {

// The base colour factor of the first triangle primitive with a valid material.
glm::vec4 BaseColour(const tinygltf::Model& model, const tinygltf::Mesh& mesh) {
    for (const tinygltf::Primitive& primitive : mesh.primitives) {
        if (primitive.mode != TINYGLTF_MODE_TRIANGLES || primitive.material < 0 ||
            static_cast<std::size_t>(primitive.material) >= model.materials.size())
            continue;
        const auto& factor = model.materials[static_cast<std::size_t>(primitive.material)]
                                 .pbrMetallicRoughness.baseColorFactor;
        // A factor without four components is passed over and the search goes on; white is
        // returned if no primitive supplies one.
        if (factor.size() != 4)
            continue;
        return {static_cast<float>(factor[0]), static_cast<float>(factor[1]),
                static_cast<float>(factor[2]), static_cast<float>(factor[3])};
    }
    return glm::vec4(1.0f);
}

}  // namespace

// `mesh_index` must be below model.meshes.size(); it is not checked here.
ReadResult<MeshData> ReadMesh(const tinygltf::Model& model, std::size_t mesh_index,
                              ElementBudget& budget, std::vector<std::string>& notes) {
    const tinygltf::Mesh& mesh = model.meshes[mesh_index];
    const std::string name = Name("mesh", mesh_index);
    std::vector<PrimitiveData> parts;
    for (std::size_t p = 0; p < mesh.primitives.size(); ++p) {
        const tinygltf::Primitive& primitive = mesh.primitives[p];
        // Skipping is not a failure: a mesh with no triangle primitives yields an empty MeshData.
        if (primitive.mode != TINYGLTF_MODE_TRIANGLES) {
            notes.push_back(name + " primitive " + std::to_string(p) + " skipped: mode " +
                            std::to_string(primitive.mode) + " is not a triangle list");
            continue;
        }
        auto part = ReadPrimitive(model, primitive, budget);
        if (!part) {
            return ReadResult<MeshData>::Failure(name + " primitive " + std::to_string(p) + " " +
                                                 part.Error());
        }
        parts.push_back(std::move(*part));
    }
    // An attribute missing from one part is dropped for the whole mesh, which keeps each attribute
    // list either empty or as long as `positions`.
    bool with_normals = !parts.empty();
    bool with_texcoords = !parts.empty();
    std::size_t vertices = 0;
    for (const PrimitiveData& part : parts) {
        with_normals = with_normals && part.normals;
        with_texcoords = with_texcoords && part.texcoords;
        vertices += part.positions.size();
    }
    // Indices are 32 bits wide, so the shifted ones have to fit.
    if (vertices > UINT32_MAX) {
        return ReadResult<MeshData>::Failure(name + " has too many vertices");
    }
    MeshData out;
    out.base_color = BaseColour(model, mesh);
    for (const PrimitiveData& part : parts) {
        Append(out, part, with_normals, with_texcoords);
    }
    out.bounds = BoundsOf(out.positions);
    return ReadResult<MeshData>::Success(std::move(out));
}

}  // namespace content3d
