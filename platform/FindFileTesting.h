#pragma once

// A hook for the tests of the enumeration on Linux; the program never calls it.
namespace find_file_testing {

// Makes this thread's enumeration take every entry's type for unknown (DT_UNKNOWN), as a file
// system that reports no types gives it, so that it asks the entry itself. Off at start.
void ReportNoEntryTypes(bool none);

} // namespace find_file_testing
