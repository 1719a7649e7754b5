// Store write trace: the descriptor is shared by the observer and closed when the store drops it.
#include "platform/services/store_trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace munch {

namespace {

struct Fd {
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { ::close(fd); }
    int fd;
};

}  // namespace

bool TraceStoreWrites(Store& store, const std::filesystem::path& file, std::string* error) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error)
            *error =
                "store: cannot open the write trace '" + file.string() + "' (" + std::strerror(errno) + ")";
        return false;
    }
    auto out = std::make_shared<Fd>(fd);
    store.SetWriteObserver([out](bool durable, bool cleared, const std::vector<Store::Item>& items) {
        std::string line = durable ? "done " : "begin ";
        line += cleared ? "1" : "0";
        char buf[64];
        for (const Store::Item& i : items) {
            if (i.isFloat) {
                std::snprintf(buf, sizeof buf, "=f:%.9g", static_cast<double>(i.floatValue));
            } else {
                std::snprintf(buf, sizeof buf, "=i:%d", i.intValue);
            }
            line += " " + i.key + buf;
        }
        line += "\n";
        ssize_t n = ::write(out->fd, line.data(), line.size());
        (void)n;  // a trace that cannot be written only weakens the kill test's evidence
    });
    if (error) error->clear();
    return true;
}

}  // namespace munch
