#include "Recycle.h"

#include <gio/gio.h>

int SendToRecycleBin(const std::string& path) {
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    const gboolean moved = g_file_trash(file, nullptr, &error);
    g_object_unref(file);
    if (moved) {
        return 0;
    }
    int code = -1;
    if (error != nullptr) {
        if (error->code != 0) {
            code = error->code;
        }
        g_error_free(error);
    }
    return code;
}
