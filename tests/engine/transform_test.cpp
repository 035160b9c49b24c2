// Transform numerics: Euler order z, x, y; re-parenting keeping or not keeping the world pose;
// sibling order; the hierarchical active flag.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/runtime.h"

namespace engine {
namespace {

// Builds small scenes in a Runtime and checks Transform arithmetic by reading values back in local
// and world terms. Tests set local angles, positions and scales, sometimes re-parent, then compare
// each component within a tolerance, because matrix and quaternion work leaves rounding errors.
// The fixture is built anew for each test, so no object or hierarchy carries over from one to the
// next. The later tests leave numerics aside and check child order, lookup by path and how a
// parent's active flag reaches its descendants.
void ExpectNear(glm::vec3 actual, glm::vec3 expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

class TransformTest : public ::testing::Test {
  protected:
    // Must stay above scene: members are initialised in declaration order, and scene is a
    // reference obtained from this runtime.
    Runtime runtime;
    Scene& scene = runtime.scenes().CreateScene("Test");
};

TEST_F(TransformTest, EulerAnglesApplyZThenXThenY) {
    struct Case {
        glm::vec3 euler;
        glm::vec3 input;
        glm::vec3 expected;
    };
    // Each case turns a unit vector; applying z first, then x, then y gives `expected`.
    const Case cases[] = {
        {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},
        {{90, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 90, 0}, {0, 0, 1}, {1, 0, 0}},
        // z then x: x axis -> y axis (z 90) -> z axis (x 90)
        {{90, 0, 90}, {1, 0, 0}, {0, 0, 1}},
        // z then x then y: -> y (z) -> z (x) -> x (y 90)
        {{90, 90, 90}, {1, 0, 0}, {1, 0, 0}},
        // -> -x (z 90) -> -x (x 90) -> z (y 90)
        {{90, 90, 90}, {0, 1, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.euler.x << "," << c.euler.y << "," << c.euler.z);
        Transform& t = scene.CreateGameObject("t").transform();
        t.SetLocalEulerAngles(c.euler);
        // With w = 0 the matrix turns the vector but adds no translation, so only the rotation is
        // compared.
        ExpectNear(glm::vec3(t.localToWorldMatrix() * glm::vec4(c.input, 0.0f)), c.expected);
    }
}

TEST_F(TransformTest, EulerAnglesReadBackAsSetAndDecomposeToTheSameRotation) {
    Transform& t = scene.CreateGameObject("t").transform();
    // Angles set as Euler values are remembered as given, so -20 and -90 come back unwrapped.
    t.SetLocalEulerAngles({10, -20, -90});
    ExpectNear(t.localEulerAngles(), {10, -20, -90});
    const glm::quat q = t.localRotation();
    // Setting a quaternion drops the remembered angles. The getter then derives them within one
    // positive turn: -20 reads as 340 and -90 as 270.
    t.SetLocalRotation(q);
    ExpectNear(t.localEulerAngles(), {10, 340, 270});
    // A quaternion and its negation are the same rotation, so the absolute dot product is what
    // must be 1.
    EXPECT_NEAR(glm::abs(glm::dot(t.localRotation(), q)), 1.0f, 1e-5f);
}

TEST_F(TransformTest, SetParentKeepingTheWorldPose) {
    Transform& parent = scene.CreateGameObject("parent").transform();
    parent.SetLocalPosition({10, 0, 0});
    parent.SetLocalEulerAngles({0, 0, 90});
    parent.SetLocalScale({2, 2, 2});
    Transform& child = scene.CreateGameObject("child").transform();
    child.SetLocalPosition({10, 4, 0});
    child.SetLocalEulerAngles({0, 0, 90});

    child.SetParent(&parent, KeepWorldPose::Yes);
    ExpectNear(child.position(), {10, 4, 0});
    ExpectNear(child.localPosition(), {2, 0, 0});  // 4 up = 2 along the parent's turned x
    // The parent's turn and scale are divided out: 90 - 90 = 0 degrees, and 1 / 2 = 0.5 for each
    // scale component.
    ExpectNear(child.localEulerAngles(), {0, 0, 0});
    ExpectNear(child.localScale(), {0.5f, 0.5f, 0.5f});
    ExpectNear(child.lossyScale(), {1, 1, 1});
}

TEST_F(TransformTest, SetParentKeepingTheLocalValues) {
    Transform& parent = scene.CreateGameObject("parent").transform();
    parent.SetLocalPosition({10, 0, 0});
    parent.SetLocalEulerAngles({0, 0, 90});
    Transform& child = scene.CreateGameObject("child").transform();
    child.SetLocalPosition({1, 0, 0});

    child.SetParent(&parent, KeepWorldPose::No);
    ExpectNear(child.localPosition(), {1, 0, 0});
    // The parent turns the local (1, 0, 0) into (0, 1, 0), then adds its own position (10, 0, 0).
    ExpectNear(child.position(), {10, 1, 0});
    ExpectNear(child.eulerAngles(), {0, 0, 90});

    // A null parent moves the child to the scene root, behind the existing roots; its world
    // position becomes its local one.
    child.SetParent(nullptr, KeepWorldPose::Yes);
    ExpectNear(child.localPosition(), {10, 1, 0});
    EXPECT_EQ(scene.RootObjects().back(), &child.gameObject());
}

TEST_F(TransformTest, ParentingUnderADescendantIsRefused) {
    Transform& a = scene.CreateGameObject("a").transform();
    Transform& b = scene.CreateGameObject("b", &a).transform();
    // Either call would close a loop in the hierarchy. The refusal must leave the existing links
    // as they were.
    EXPECT_THROW(a.SetParent(&b, KeepWorldPose::No), std::invalid_argument);
    EXPECT_THROW(a.SetParent(&a, KeepWorldPose::No), std::invalid_argument);
    EXPECT_EQ(b.parent(), &a);
}

TEST_F(TransformTest, SiblingOrderAndFindByPath) {
    GameObject& panel = scene.CreateGameObject("panel");
    scene.CreateGameObject("a", &panel.transform());
    GameObject& b = scene.CreateGameObject("b", &panel.transform());
    scene.CreateGameObject("c", &panel.transform());
    scene.CreateGameObject("deep", &b.transform());
    // The order goes from a, b, c to b, a, c, which puts a at index 1.
    b.transform().SetAsFirstSibling();
    EXPECT_EQ(b.transform().GetSiblingIndex(), 0);
    EXPECT_EQ(panel.transform().GetChild(1).gameObject().name(), "a");
    // An index past the end is clamped to the last place, giving a, c, b.
    b.transform().SetSiblingIndex(99);
    EXPECT_EQ(panel.transform().GetChild(2).gameObject().name(), "b");
    EXPECT_EQ(panel.Find("b/deep")->name(), "deep");
    EXPECT_EQ(panel.Find("b/missing"), nullptr);
    // A scene path starts at a root object, while a bare name also finds an object nested deeper.
    EXPECT_EQ(scene.Find("panel/b/deep")->name(), "deep");
    EXPECT_EQ(scene.Find("deep")->name(), "deep");
}

TEST_F(TransformTest, AnInactiveParentHidesItsChildren) {
    GameObject& root = scene.CreateGameObject("root");
    GameObject& mid = scene.CreateGameObject("mid", &root.transform());
    GameObject& leaf = scene.CreateGameObject("leaf", &mid.transform());
    root.SetActive(false);
    EXPECT_TRUE(leaf.activeSelf());
    EXPECT_FALSE(leaf.activeInHierarchy());
    // With root on again, mid's own flag still hides leaf: every ancestor must be active.
    mid.SetActive(false);
    root.SetActive(true);
    EXPECT_FALSE(leaf.activeInHierarchy());
    mid.SetActive(true);
    EXPECT_TRUE(leaf.activeInHierarchy());

    GameObject& hidden = scene.CreateGameObject("hidden");
    hidden.SetActive(false);
    // Re-parenting alone must re-evaluate the hierarchical flag, since leaf's own flag is not
    // touched here.
    leaf.transform().SetParent(&hidden.transform(), KeepWorldPose::No);
    EXPECT_FALSE(leaf.activeInHierarchy());
    GameObject& born_hidden = scene.CreateGameObject("born", &hidden.transform());
    EXPECT_FALSE(born_hidden.activeInHierarchy());
}

}  // namespace
}  // namespace engine
