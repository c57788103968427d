// The file replacement on Windows: a temporary file beside the target, flushed
// (FlushFileBuffers) and moved over the target with MoveFileExW(MOVEFILE_REPLACE_EXISTING |
// MOVEFILE_WRITE_THROUGH). The temporary file is marked for deletion from its creation until it
// is complete, so that a store killed while writing leaves nothing behind.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "FileReplace.h"
#include "FileReplaceTesting.h"
#include "FileUtils.h"
#include "Win32.h"

namespace {

using file_replace_testing::Step;

// Makes the durable call `call` (nonzero on success, as Win32 answers) unless the tests' watch
// fails it; false with the last error set when it failed.
template <typename Call> bool TakeStep(Step step, Call call) {
    if (const int error = file_replace_testing::AnswerStep(step); error != 0) {
        SetLastError(static_cast<DWORD>(error));
        return false;
    }
    return call() != 0;
}

// How the finished temporary file takes the target's place: over it, and on disk before the move
// returns.
constexpr DWORD kMoveFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

// The system's text for `error`, without its line end.
std::string ReasonOf(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason = length > 0 ? Narrow(text, length) : "error " + std::to_string(error);
    LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == ' ' || reason.back() == '.')) {
        reason.pop_back();
    }
    return reason;
}

FileFailure Failure(const char* step, DWORD error) {
    return {step, ReasonOf(error)};
}

bool SetDeletePending(HANDLE file, bool pending) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = pending ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

// "." + base + "." + process id + "-" + counter + ".tmp", beside the target.
std::wstring TemporaryPath(const std::wstring& dir, const std::wstring& base) {
    static std::atomic<unsigned> counter{0};
    return dir + L"." + base + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(counter++) + L".tmp";
}

// The file that `path` leads to, links followed, or `path` itself where there is none yet.
std::wstring Target(const std::wstring& path) {
    const HANDLE file =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return path;
    }
    const std::wstring finalPath = FinalPathOf(file);
    CloseHandle(file);
    return finalPath.empty() ? path : finalPath;
}

} // namespace

FileContent ReadRegularFile(const std::string& path) {
    FileContent result;
    auto failed = [&result](const char* step, DWORD error) {
        result.status = FileContent::Status::Failed;
        result.failure = Failure(step, error);
        result.bytes.clear();
        return result;
    };
    if (path.find('\0') != std::string::npos) {
        return failed("opening", ERROR_INVALID_NAME);
    }
    const HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            result.status = FileContent::Status::Missing;
            return result;
        }
        // A directory cannot be opened so: it is no regular file.
        return failed("opening", error);
    }
    struct Closer {
        HANDLE file;
        ~Closer() { CloseHandle(file); }
    } closer{file};
    if (GetFileType(file) != FILE_TYPE_DISK) {
        return failed("reading", ERROR_INVALID_FUNCTION);
    }
    std::string& content = result.bytes;
    std::size_t used = 0;
    LARGE_INTEGER size{};
    content.resize(GetFileSizeEx(file, &size) ? static_cast<std::size_t>(size.QuadPart) + 1 : 4096);
    for (;;) {
        if (used == content.size()) {
            content.resize(content.size() * 2);
        }
        const DWORD chunk =
            static_cast<DWORD>(std::min<std::size_t>(content.size() - used, 1u << 30));
        DWORD read = 0;
        if (!ReadFile(file, content.data() + used, chunk, &read, nullptr)) {
            return failed("reading", GetLastError());
        }
        if (read == 0) {
            break;
        }
        used += read;
    }
    content.resize(used);
    result.status = FileContent::Status::Read;
    return result;
}

std::optional<FileFailure> ReplaceFileContent(const std::string& path, std::string_view bytes) {
    if (path.empty() || path.find('\0') != std::string::npos) {
        return Failure("looking at the file", ERROR_INVALID_NAME);
    }
    const std::wstring target = Target(Widen(path));
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool existed = attributes != INVALID_FILE_ATTRIBUTES;
    if (!existed) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) {
            return Failure("looking at the file", error);
        }
    }
    if (existed && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return FileFailure{"looking at the file", "it is a directory"};
    }
    // Moving over a file would get past its write protection, which must hold as it would for
    // writing the file itself: the attribute (which Wine's MoveFileExW does not heed) and the
    // file's access list.
    if (existed && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return Failure("the file is read-only", ERROR_ACCESS_DENIED);
    }
    if (existed) {
        const HANDLE probe = CreateFileW(target.c_str(), GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe == INVALID_HANDLE_VALUE) {
            return Failure("the file is read-only", GetLastError());
        }
        CloseHandle(probe);
    }

    const std::string narrowTarget = Narrow(target);
    const std::wstring dir = Widen(ExtractFilePath(narrowTarget));
    // Short enough to stay within a file name's length however long the target's name is.
    const std::wstring base =
        Widen(narrowTarget.substr(ExtractFilePath(narrowTarget).size())).substr(0, 200);

    std::wstring temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = TemporaryPath(dir, base);
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            return Failure("creating a temporary file", GetLastError());
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        return Failure("creating a temporary file", ERROR_FILE_EXISTS);
    }
    // Gone when the handle closes, unless it is complete by then: a kill leaves nothing.
    const bool pending = SetDeletePending(file, true);
    auto abandon = [&](const char* step, DWORD error) {
        if (!pending) {
            SetDeletePending(file, true);
        }
        CloseHandle(file);
        DeleteFileW(temporary.c_str()); // where the mark could not be set
        return Failure(step, error);
    };
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) {
            return abandon("writing", GetLastError());
        }
        bytes.remove_prefix(written);
    }
    if (!TakeStep(Step::FlushFile, [&] { return FlushFileBuffers(file); })) {
        return abandon("flushing", GetLastError());
    }
    if (pending && !SetDeletePending(file, false)) {
        return abandon("keeping the temporary file", GetLastError());
    }
    CloseHandle(file);
    const Step move =
        (kMoveFlags & MOVEFILE_WRITE_THROUGH) != 0 ? Step::RenameWrittenThrough : Step::Rename;
    if (!TakeStep(move,
                  [&] { return MoveFileExW(temporary.c_str(), target.c_str(), kMoveFlags); })) {
        const DWORD error = GetLastError();
        DeleteFileW(temporary.c_str());
        return Failure("renaming", error);
    }
    return std::nullopt;
}

namespace file_replace_testing {

// Windows has no unnamed files: every temporary file has a name.
void UseNamedTemporaryFiles(bool) {}

} // namespace file_replace_testing
