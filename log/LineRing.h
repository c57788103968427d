#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The log window's most recent lines, oldest first, in held that are reused: once the ring has
// held as many lines as its limit, a new line is copied over the oldest one's bytes and, past
// the first round, takes no allocation. Not thread-safe: its owner locks around it.
class LineRing {
public:
    // An empty ring that keeps at most `limit` lines.
    explicit LineRing(std::size_t limit) : limit(limit) {}

    // Adds `line` at the end. While fewer lines than the limit are held, the ring grows; after
    // that the oldest line gives way. (So a limit lowered below the lines held keeps their
    // number, each new line replacing the oldest, and a limit of 0 keeps nothing.) If the copy
    // cannot be made, the exception passes on and the ring keeps the lines it had.
    void push_back(const char* line);

    // The most lines a push grows the ring to; lines already held stay.
    void SetLimit(std::size_t n) { limit = n; }

    std::size_t size() const { return held.size(); }
    bool empty() const { return held.empty(); }

    // The line at `index`, 0 the oldest; index < size().
    const std::string& operator[](std::size_t index) const {
        return held[(first + index) % held.size()];
    }

    // Holds no line any more, and gives back the memory.
    void Clear();

private:
    std::vector<std::string> held;
    std::size_t first = 0; // the oldest line's slot
    std::size_t limit;
};
