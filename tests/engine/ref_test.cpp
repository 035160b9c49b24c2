// Refs: null versus destroyed, for objects and components, and the messages that tell which.
#include <gtest/gtest.h>

#include "engine/runtime.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

namespace engine {
namespace {

TEST(Ref, NeverAssignedAndDestroyedAreBothFalseButSayDifferentThings) {
    Runtime runtime;
    GameObject& object = runtime.scenes().CreateScene("Test").CreateGameObject("txtTitle");
    Ref<ui::Text> unset;
    Ref<ui::Text> text = object.AddComponent<ui::Text>();
    // The same object is now watched through its component, through the object itself and through
    // a Ref to the base type. All three must turn false together.
    Ref<GameObject> object_ref = object;
    Ref<Component> as_base = text;
    EXPECT_FALSE(unset);
    EXPECT_TRUE(text && object_ref && as_base);

    try {
        unset->SetText("x");
        // FAIL leaves the test when the arrow didn't throw. It isn't an exception, so the catch
        // below can't hide it.
        FAIL() << "no exception";
    } catch (const MissingReference& e) {
        EXPECT_EQ(e.kind(), MissingReference::Kind::NeverAssigned);
        EXPECT_STREQ(e.what(), "MissingReference: a Ref<Text> was used but never assigned");
    }

    // From the end of this frame `object` is a dangling reference, so the rest of the test goes
    // through the Refs alone.
    Destroy(object);
    runtime.Frame();
    EXPECT_FALSE(text);
    EXPECT_FALSE(object_ref.IsAlive());
    EXPECT_FALSE(as_base);
    // TryGet is the quiet way to ask: it gives null for a destroyed target, where the arrow and
    // the star throw.
    EXPECT_EQ(text.TryGet(), nullptr);
    try {
        object_ref->SetActive(true);
        FAIL() << "no exception";
    } catch (const MissingReference& e) {
        EXPECT_EQ(e.kind(), MissingReference::Kind::Destroyed);
        // The message still carries the object's name after its destruction, which tells a reader
        // of the log which object was meant.
        EXPECT_STREQ(e.what(),
                     "MissingReference: the GameObject of 'txtTitle' has been destroyed but is "
                     "still being accessed");
    }
    EXPECT_THROW(*text, MissingReference);
}

// Destroying a component turns Refs to it false without touching Refs to its object. A lookup on
// the surviving object then gives null rather than throwing.
TEST(Ref, ADestroyedComponentLeavesItsObjectAlive) {
    Runtime runtime;
    GameObject& object = runtime.scenes().CreateScene("Test").CreateGameObject("label");
    Ref<ui::Text> text = object.AddComponent<ui::Text>();
    Ref<GameObject> object_ref = object;
    Destroy(*text);
    runtime.Frame();
    EXPECT_FALSE(text);
    EXPECT_TRUE(object_ref);
    EXPECT_EQ(object.GetComponent<ui::Text>(), nullptr);
}

TEST(Ref, ARequiredComponentThatIsMissingNamesTheObjectAndTheType) {
    Runtime runtime;
    Scene& scene = runtime.scenes().CreateScene("Test");
    GameObject& panel = scene.CreateGameObject("panel_Alert");
    GameObject& title = scene.CreateGameObject("txtTitle", &panel.transform());
    ui::Text& text = title.AddComponent<ui::Text>();
    // Addresses are compared, so the lookup has to return the very component that was added, not
    // just one of the right type.
    EXPECT_EQ(&title.RequireComponent<ui::Text>(), &text);
    EXPECT_EQ(&panel.RequireComponentInChildren<ui::Text>(), &text);
    try {
        // The Text sits on the child, so the plain lookup must miss it although the lookup through
        // the children just found it.
        panel.RequireComponent<ui::Text>();
        FAIL() << "no exception";
    } catch (const MissingComponent& e) {
        EXPECT_STREQ(e.what(), "MissingComponent: 'panel_Alert' has no Text");
    }
    EXPECT_THROW(title.RequireComponentInChildren<ui::Image>(), MissingComponent);
}

}  // namespace
}  // namespace engine
