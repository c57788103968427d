#pragma once

#include <string>

#include "RuleList.h"

// Walks the tree that `mask` ("<dir>/*.*") names, depth-first and pre-order: each real directory
// whose name equals a ticked entry of `dirs` goes to the trash, each other entry whose name
// matches a ticked pattern of `files` is deleted, and every attempt is logged as one line through
// CLog. A sub-directory is entered while mask length plus name length stays below
// kMaxPath - 1. Symbolic links are never entered nor trashed; a matching link is deleted itself.
void CleanDirectory(std::string mask, const RuleList& dirs, const RuleList& files);

// Case-sensitive match of `name` against `pattern` with '*' (any run, empty included) and '?'
// (exactly one byte). Both NUL-terminated.
bool WildcardMatch(const char* name, const char* pattern);
