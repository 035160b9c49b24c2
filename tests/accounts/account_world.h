#pragma once
// The scanner scene on the simulated phone, for the account panels: helpers to read the alert,
// the footer and the input fields the way the reader sees them.

#include <string>
#include <string_view>

#include "core/constant.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"
#include "tests/support/world.h"

namespace test_support {

class AccountWorld : public World {
  public:
    // Starts the scene and runs its first frame (components started).
    void Launch() {
        Start();
        Frame();
    }

    std::string Text(std::string_view alias) {
        return Object(alias).GetComponent<engine::ui::Text>()->text();
    }
    engine::ui::InputField& Field(std::string_view alias) {
        return *Object(alias).GetComponent<engine::ui::InputField>();
    }
    std::string AlertTitle() { return Text("Panel_Alert.title"); }
    std::string AlertText() { return Text("Panel_Alert.description"); }

    static std::string LoginUrl() { return Constant::LUMORA_API + "userLogin"; }
    static std::string SessionUrl() { return Constant::LUMORA_API + "checkUserSession"; }
};

}  // namespace test_support
