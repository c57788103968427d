#pragma once

// Case-sensitive match of `name` against `pattern` with '*' (any run, empty included) and '?'
// (exactly one byte); every other byte stands for itself. Both NUL-terminated. A pattern that is
// exactly "*" matches every name, the empty one included; a rest of two or more stars does not
// match an exhausted name (so "ab**" does not match "ab", while "ab*" does). Its time grows at
// most with the name's length times the pattern's, however many stars the pattern holds.
bool WildcardMatch(const char* name, const char* pattern);
