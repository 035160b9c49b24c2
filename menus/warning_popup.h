#pragma once
// A dismissable warning: closeForm hides the popup's object. Does nothing at start.

#include "engine/component.h"

class WarningPopup : public engine::Component {
  public:
    void closeForm();
};
