#pragma once
// The wildcard of findFile and the order of the names it hands out (internal to the platform
// library), shared by every system's search.

#include <string>
#include <string_view>

// "*" matches any run of characters, "?" any one (UTF-8) character, everything else itself with
// ASCII letters compared without regard to case.
bool wildcardMatches(std::string_view pattern, std::string_view name);

// Names compared as if upper-cased; ties broken by the exact bytes.
bool comesBefore(const std::string& left, const std::string& right);
