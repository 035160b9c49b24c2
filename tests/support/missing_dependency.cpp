/*
 * Lives in a void function because FAIL returns without a value.
 */
#include "tests/support/missing_dependency.h"

namespace test_support {

void NoteMissingDependency(const std::string& what) {
    FAIL() << "missing dependency: " << what << " (scripts/setup installs it)";
}

}  // namespace test_support
