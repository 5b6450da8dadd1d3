// The harness's one tie to GoogleTest, kept apart from the Xlib code because Xlib's
// None and Bool macros break GoogleTest's headers.
#include <gtest/gtest.h>

#include "harness.h"

namespace e2e {

std::string failedTestName() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!test || !test->result()->Failed()) return "";
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    for (char& c : name)
        if (c == '/') c = '_';  // parameterised names hold slashes
    return name;
}

void reportFault(const std::string& message) { ADD_FAILURE() << message; }

}  // namespace e2e
