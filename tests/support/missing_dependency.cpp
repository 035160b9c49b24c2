#include "tests/support/missing_dependency.h"

#include <cstdlib>
#include <string_view>

namespace test_support {

namespace {

bool Set(const char* name, std::string_view value) {
    const char* text = std::getenv(name);
    return text != nullptr && std::string_view(text) == value;
}

}  // namespace

bool DependenciesRequired() {
    return Set("CI", "true") || Set("LUMORA_REQUIRE_DEPENDENCIES", "1");
}

void NoteMissingDependency(const std::string& what) {
    if (DependenciesRequired())
        FAIL() << "missing dependency: " << what;
    else
        GTEST_SKIP() << "missing dependency: " << what;
}

}  // namespace test_support
