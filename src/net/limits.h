#pragma once
// Test-only settings that shorten the time limits of every exchange, so that
// tests of silent and slow servers end in seconds. They can only lower a
// limit, never raise or remove it.
#include "net/http.h"

namespace pn::net {

inline constexpr const char* kTestConnectTimeoutSetting = "PN_TEST_CONNECT_TIMEOUT_MS";
inline constexpr const char* kTestTimeoutSetting = "PN_TEST_TIMEOUT_MS";

// The setting's value in milliseconds when it is a positive whole number
// below `limit`, else `limit`.
Clock::duration TestLimit(const char* setting, Clock::duration limit);

}  // namespace pn::net
