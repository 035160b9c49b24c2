// Refs: null versus destroyed, for objects and components, and the messages that tell which.
#include <gtest/gtest.h>

#include "engine/runtime.h"
#include "engine/ui/text.h"

namespace engine {
namespace {

TEST(Ref, NeverAssignedAndDestroyedAreBothFalseButSayDifferentThings) {
    Runtime runtime;
    GameObject& object = runtime.scenes().CreateScene("Test").CreateGameObject("txtTitle");
    Ref<ui::Text> unset;
    Ref<ui::Text> text = object.AddComponent<ui::Text>();
    Ref<GameObject> object_ref = object;
    Ref<Component> as_base = text;
    EXPECT_FALSE(unset);
    EXPECT_TRUE(text && object_ref && as_base);

    try {
        unset->SetText("x");
        FAIL() << "no exception";
    } catch (const MissingReference& e) {
        EXPECT_EQ(e.kind(), MissingReference::Kind::NeverAssigned);
        EXPECT_STREQ(e.what(), "MissingReference: a Ref<Text> was used but never assigned");
    }

    Destroy(object);
    runtime.Frame();
    EXPECT_FALSE(text);
    EXPECT_FALSE(object_ref.IsAlive());
    EXPECT_FALSE(as_base);
    EXPECT_EQ(text.TryGet(), nullptr);
    try {
        object_ref->SetActive(true);
        FAIL() << "no exception";
    } catch (const MissingReference& e) {
        EXPECT_EQ(e.kind(), MissingReference::Kind::Destroyed);
        EXPECT_STREQ(e.what(),
                     "MissingReference: the GameObject of 'txtTitle' has been destroyed but is "
                     "still being accessed");
    }
    EXPECT_THROW(*text, MissingReference);
}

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

}  // namespace
}  // namespace engine
