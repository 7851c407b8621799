#include "Platform/x11/X11Properties.h"

namespace ferrick::platform::x11 {

std::optional<unsigned long> readLongProperty(Display *display, Window window, Atom property, Atom type)
{
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    std::optional<unsigned long> value;
    if (XGetWindowProperty(display, window, property, 0, 1, False, type, &actualType, &format, &items, &after, &data)
            == Success
        && data && format == 32 && items == 1)
        value = *reinterpret_cast<unsigned long *>(data);
    if (data)
        XFree(data);
    return value;
}

std::vector<unsigned long> readLongList(Display *display, Window window, Atom property, Atom type)
{
    std::vector<unsigned long> values;
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    // 4096 longs: far more windows or states than any desktop lists.
    if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actualType, &format, &items, &after,
                           &data)
            == Success
        && data && format == 32) {
        const auto *longs = reinterpret_cast<unsigned long *>(data);
        values.assign(longs, longs + items);
    }
    if (data)
        XFree(data);
    return values;
}

} // namespace ferrick::platform::x11
