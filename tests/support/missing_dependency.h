#pragma once
// A test whose outside program (PostgreSQL, Xvfb) is missing fails, naming what is missing and
// how to get it: a missing dependency never passes for a skipped or a passed test, under CI
// or at a desk.
//
//   if (!postgres) LUMORA_MISSING_DEPENDENCY(test_support::PostgresServer::WhyMissing());
//
// Returns from the calling function (a test body or SetUp), as FAIL does.

#include <gtest/gtest.h>

#include <string>

namespace test_support {

// Records the failure for `what`.
void NoteMissingDependency(const std::string& what);

}  // namespace test_support

#define LUMORA_MISSING_DEPENDENCY(what) return ::test_support::NoteMissingDependency(what)
