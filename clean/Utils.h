#pragma once

#include <cstddef>
#include <string>

// The size of the path buffer the walk's masks were once built in, NUL included. The length
// bound of the walk is expressed with it.
inline constexpr std::size_t kMaxPath = 260;

// The mask of sub-directory `name` of the directory `mask` names: "/p/*.*" with "sub" gives
// "/p/sub/*.*".
std::string MakeSubdirMask(const std::string& mask, const std::string& name);
