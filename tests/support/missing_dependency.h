#pragma once
// A test whose outside program (PostgreSQL, Xvfb) is missing: under CI (CI=true) and in the
// test command (scripts/test sets LUMORA_REQUIRE_DEPENDENCIES=1) it fails, naming what is
// missing; elsewhere it is skipped, and ctest lists it at the end of the run.
//
//   if (!postgres) LUMORA_MISSING_DEPENDENCY(test_support::PostgresServer::WhyMissing());
//
// Returns from the calling function (a test body or SetUp), as GTEST_SKIP and FAIL do.

#include <gtest/gtest.h>

#include <string>

namespace test_support {

// True where a missing dependency must fail the run.
bool DependenciesRequired();
// Records the failure or the skip for `what`.
void NoteMissingDependency(const std::string& what);

}  // namespace test_support

#define LUMORA_MISSING_DEPENDENCY(what) return ::test_support::NoteMissingDependency(what)
