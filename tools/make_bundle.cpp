// lumora-make-bundle: builds model bundles (.glb) from the built-in shapes.
//
//   lumora-make-bundle DEMO_FOLDER          the demo tenant's bundles, under DEMO_FOLDER
//                                           (demo/tenant/assetbundle_android)
//   lumora-make-bundle MODEL NAME FILE      one bundle: MODEL (box, sphere, cylinder, robot,
//                                           solarsystem, globe) as the object NAME, into FILE
//
// The object inside a bundle carries the name the app asks for, while the file is named as the
// server serves it: the 3D marker "robot_3d" loads the object "robot_3d" from the file
// "robot3d"; catalogue items load their cleaned name ("solarsystem2") from "2019/solarsystem2".

#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "build_settings.h"
#include "content3d/gltf_writer.h"
#include "content3d/mesh_shapes.h"

namespace {

using content3d::MakeBox;
using content3d::MakeCylinder;
using content3d::MakeSphere;
using content3d::ModelNode;

ModelNode Part(std::string name, glm::vec3 at, std::optional<content3d::MeshData> mesh = {},
               float scale = 1.0f) {
    ModelNode node;
    node.name = std::move(name);
    node.translation = at;
    node.scale = glm::vec3(scale);
    node.mesh = std::move(mesh);
    return node;
}

ModelNode Single(std::string name, content3d::MeshData mesh) {
    return Part(std::move(name), glm::vec3(0.0f), std::move(mesh));
}

// A mesh painted in one base colour (linear RGB).
content3d::MeshData Painted(content3d::MeshData mesh, glm::vec3 colour) {
    mesh.base_color = glm::vec4(colour, 1.0f);
    return mesh;
}

// About 1.2 units tall, standing on the origin and facing +z, its parts under a "figure" grown
// by `size` and turned by `turn` degrees about the vertical (the 3D view sets the model's own
// scale, so a size of its own has to sit below it). "btn1" is the chest button that the 3D view
// animates on a tap; it keeps unit scale, since the view doubles it.
ModelNode Robot(std::string name, float size = 1.0f, float turn = 0.0f) {
    const glm::vec3 steel{0.25f, 0.42f, 0.75f};
    const glm::vec3 pale{0.82f, 0.84f, 0.88f};
    const glm::vec3 dark{0.22f, 0.24f, 0.3f};
    ModelNode robot = Part(std::move(name), glm::vec3(0.0f));
    ModelNode figure = Part("figure", glm::vec3(0.0f), std::nullopt, size);
    figure.rotation = glm::angleAxis(glm::radians(turn), glm::vec3(0.0f, 1.0f, 0.0f));
    ModelNode body = Part("body", {0.0f, 0.6f, 0.0f}, Painted(MakeBox({0.5f, 0.6f, 0.3f}), steel));
    body.children.push_back(Part("btn1", {0.0f, 0.1f, 0.17f},
                                 Painted(MakeBox({0.12f, 0.12f, 0.04f}), {0.9f, 0.15f, 0.12f})));
    ModelNode head = Part("head", {0.0f, 1.08f, 0.0f}, Painted(MakeBox({0.35f, 0.3f, 0.3f}), pale));
    head.children.push_back(Part("antenna", {0.0f, 0.22f, 0.0f},
                                 Painted(MakeCylinder(0.02f, 0.15f, 8), {0.95f, 0.75f, 0.1f})));
    figure.children.push_back(std::move(body));
    figure.children.push_back(std::move(head));
    for (float side : {-1.0f, 1.0f}) {
        const char* suffix = side < 0.0f ? "_left" : "_right";
        figure.children.push_back(Part(std::string("arm") + suffix, {side * 0.33f, 0.6f, 0.0f},
                                       Painted(MakeBox({0.12f, 0.5f, 0.12f}), pale)));
        figure.children.push_back(Part(std::string("leg") + suffix, {side * 0.13f, 0.15f, 0.0f},
                                       Painted(MakeBox({0.15f, 0.3f, 0.15f}), dark)));
    }
    robot.children.push_back(std::move(figure));
    return robot;
}

// The sun and six planets in a row, each a sphere scaled to size in its own colour; Saturn has
// a ring and the Earth a moon.
ModelNode SolarSystem(std::string name) {
    const content3d::MeshData ball = MakeSphere(0.5f, 12, 8);
    ModelNode system = Part(std::move(name), glm::vec3(0.0f));
    system.children.push_back(
        Part("sun", glm::vec3(0.0f), Painted(ball, {1.0f, 0.78f, 0.2f}), 0.6f));
    struct Planet {
        const char* name;
        float distance;
        float size;
        glm::vec3 colour;
    };
    for (const Planet& p : {Planet{"mercury", 0.5f, 0.06f, {0.6f, 0.58f, 0.55f}},
                            Planet{"venus", 0.7f, 0.1f, {0.9f, 0.75f, 0.45f}},
                            Planet{"earth", 0.95f, 0.11f, {0.2f, 0.45f, 0.9f}},
                            Planet{"mars", 1.2f, 0.08f, {0.85f, 0.35f, 0.2f}},
                            Planet{"jupiter", 1.55f, 0.25f, {0.85f, 0.65f, 0.45f}},
                            Planet{"saturn", 1.95f, 0.2f, {0.92f, 0.82f, 0.55f}}}) {
        system.children.push_back(
            Part(p.name, {p.distance, 0.0f, 0.0f}, Painted(ball, p.colour), p.size));
    }
    system.children[3].children.push_back(
        Part("moon", {0.9f, 0.0f, 0.0f}, Painted(ball, {0.8f, 0.8f, 0.78f}), 0.27f));
    system.children[6].children.push_back(Part(
        "ring", glm::vec3(0.0f), Painted(MakeCylinder(0.9f, 0.02f, 16), {0.75f, 0.68f, 0.5f})));
    return system;
}

// An Earth on a tilted axis above a round stand.
ModelNode Globe(std::string name) {
    ModelNode globe = Part(std::move(name), glm::vec3(0.0f));
    globe.children.push_back(Part("stand", {0.0f, 0.025f, 0.0f},
                                  Painted(MakeCylinder(0.25f, 0.05f, 16), {0.4f, 0.26f, 0.15f})));
    ModelNode axis = Part("axis", {0.0f, 0.5f, 0.0f},
                          Painted(MakeCylinder(0.015f, 0.9f, 8), {0.75f, 0.7f, 0.55f}));
    axis.rotation = glm::angleAxis(glm::radians(23.4f), glm::vec3(0.0f, 0.0f, 1.0f));
    axis.children.push_back(
        Part("earth", glm::vec3(0.0f), Painted(MakeSphere(0.35f, 14, 10), {0.15f, 0.45f, 0.85f})));
    globe.children.push_back(std::move(axis));
    return globe;
}

const std::map<std::string, std::function<ModelNode(std::string)>>& Models() {
    static const std::map<std::string, std::function<ModelNode(std::string)>> models = {
        {"box", [](std::string n) { return Single(std::move(n), MakeBox(glm::vec3(1.0f))); }},
        {"sphere", [](std::string n) { return Single(std::move(n), MakeSphere(0.5f, 16, 12)); }},
        {"cylinder",
         [](std::string n) { return Single(std::move(n), MakeCylinder(0.5f, 1.0f, 16)); }},
        {"robot", [](std::string n) { return Robot(std::move(n)); }},
        {"solarsystem", SolarSystem},
        {"globe", Globe},
    };
    return models;
}

// A missing folder is the user's to make: a typo must not leave new folders behind.
bool FolderMissing(const std::filesystem::path& folder, const std::filesystem::path& file) {
    std::error_code ec;
    if (folder.empty() || std::filesystem::is_directory(folder, ec))
        return false;
    std::fprintf(stderr, "lumora-make-bundle: cannot write %s: no folder %s\n",
                 file.string().c_str(), folder.string().c_str());
    return true;
}

bool Write(const std::filesystem::path& file, const ModelNode& model) {
    std::error_code ec;
    if (FolderMissing(file.parent_path(), file))
        return false;
    if (auto written = content3d::WriteGlb(file, model); !written) {
        std::fprintf(stderr, "lumora-make-bundle: %s\n", written.error.c_str());
        return false;
    }
    std::printf("%s  (object \"%s\", %ju bytes)\n", file.string().c_str(), model.name.c_str(),
                static_cast<std::uintmax_t>(std::filesystem::file_size(file, ec)));
    return true;
}

bool WriteDemo(const std::filesystem::path& folder) {
    // The 3D marker's robot stands on a page one unit wide under the view's 0.028 scale: grown
    // 14 times it is about half a page tall, and it faces the reader at the page's foot (the
    // page's +z runs up the page). The catalogue's stands on the floor in metres.
    if (FolderMissing(folder, folder / "robot3d"))
        return false;
    std::error_code ec;
    std::filesystem::create_directory(folder / "2019", ec);
    return Write(folder / "robot3d", Robot("robot_3d", 14.0f, 180.0f)) &&
           Write(folder / "2019" / "solarsystem2", SolarSystem("solarsystem2")) &&
           Write(folder / "2019" / "robot", Robot("robot")) &&
           Write(folder / "2019" / "globe", Globe("globe"));
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"Builds model bundles (.glb) from the built-in shapes.", "lumora-make-bundle"};
    cli.set_version_flag("--version", build_settings::kVersion);
    std::vector<std::string> given;
    cli.add_option("ARGS", given,
                   "DEMO_FOLDER: the demo tenant's bundles under it (its "
                   "assetbundle_android folder); or MODEL NAME FILE: one bundle of MODEL (box, "
                   "sphere, cylinder, robot, solarsystem, globe) as the object NAME, into FILE")
        ->expected(1, 3);  // checked below, so that an unknown option is named first
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int status = cli.exit(error);
        return status == 0 ? 0 : 2;
    }
    if (given.size() == 1)
        return WriteDemo(given[0]) ? 0 : 1;
    if (given.size() == 3 && Models().contains(given[0]))
        return Write(given[2], Models().at(given[0])(given[1])) ? 0 : 1;
    std::fprintf(stderr, "lumora-make-bundle: %s\nRun with --help for more information.\n",
                 given.size() == 3 ? ("no model \"" + given[0] +
                                      "\" (box, sphere, cylinder, robot, solarsystem, globe)")
                                         .c_str()
                                   : "give DEMO_FOLDER, or MODEL NAME FILE");
    return 2;
}
