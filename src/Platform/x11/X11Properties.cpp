/*
 * Turns raw Xlib replies about windows, keys and input devices into plain values, so that callers
 * have no Xlib buffers to release. Each function works on the caller's connection and keeps
 * nothing between calls; what Xlib allocates is copied and then freed before the return. Missing
 * or unsuitable data gives an empty result, except that unreadable modifier masks fall back to
 * their defaults.
 */
#include "Platform/x11/X11Properties.h"

#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XRes.h>

#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace ferrick::platform::x11 {

std::optional<unsigned long> readLongProperty(Display *display, Window window, Atom property, Atom type)
{
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    std::optional<unsigned long> value;
    // The length 1 counts 32-bit units, so a longer property still yields its first value. When
    // the type differs, the call succeeds but returns no items, which the item check turns into
    // none.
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
        // Xlib delivers format 32 items as C longs even where a long has 64 bits, so the pointer
        // must step by long and not by a 32-bit type.
        const auto *longs = reinterpret_cast<unsigned long *>(data);
        values.assign(longs, longs + items);
    }
    if (data)
        XFree(data);
    return values;
}

X11ModifierMasks readModifierMasks(Display *display)
{
    X11ModifierMasks masks{0, 0, 0};
    XModifierKeymap *map = XGetModifierMapping(display);
    if (!map)
        return X11ModifierMasks{};
    for (int modifier = 3; modifier < 8; ++modifier) { // Mod1 … Mod5
        for (int i = 0; i < map->max_keypermod; ++i) {
            // The map is a flat table with max_keypermod slots for each modifier: with 4 slots,
            // Mod1 (index 3) fills entries 12 to 15. A zero marks an unused slot.
            const KeyCode keycode = map->modifiermap[modifier * map->max_keypermod + i];
            if (keycode == 0)
                continue;
            const KeySym sym = XkbKeycodeToKeysym(display, keycode, 0, 0);
            const unsigned bit = 1u << modifier;
            // The lowest modifier carrying a key wins: with Alt_L on Mod1 and Meta_L on Mod4, alt
            // stays 1 << 3 = 8.
            if ((sym == XK_Alt_L || sym == XK_Alt_R || sym == XK_Meta_L || sym == XK_Meta_R) && !masks.alt)
                masks.alt = bit;
            else if ((sym == XK_Super_L || sym == XK_Super_R) && !masks.super)
                masks.super = bit;
            else if (sym == XK_Num_Lock && !masks.numLock)
                masks.numLock = bit;
        }
    }
    XFreeModifiermap(map);
    return masks;
}

std::pair<QString, QString> readClassHint(Display *display, Window window)
{
    std::pair<QString, QString> names;
    XClassHint hint{nullptr, nullptr};
    if (XGetClassHint(display, window, &hint)) {
        names.first = QString::fromLocal8Bit(hint.res_name ? hint.res_name : "");
        names.second = QString::fromLocal8Bit(hint.res_class ? hint.res_class : "");
        if (hint.res_name)
            XFree(hint.res_name);
        if (hint.res_class)
            XFree(hint.res_class);
    }
    return names;
}

std::optional<int> selectRawInput(Display *display, std::initializer_list<int> events)
{
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error))
        return std::nullopt;
    int major = 2, minor = 0;
    if (XIQueryVersion(display, &major, &minor) != Success)
        return std::nullopt;
    // One bit per event number: XI_RawMotion, 17, becomes bit 1 of byte 2.
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    for (const int raw : events)
        XISetMask(bits, raw);
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    return opcode;
}

std::optional<qint64> resourceProcessId(Display *display, Window window)
{
    XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue *values = nullptr;
    std::optional<qint64> pid;
    if (XResQueryClientIds(display, 1, &spec, &count, &values) == Success) {
        // Entries without a usable process id give a value that is not positive and are passed
        // over.
        for (long i = 0; i < count && !pid; ++i)
            if (const pid_t p = XResGetClientPid(&values[i]); p > 0)
                pid = qint64(p);
        XResClientIdsDestroy(count, values);
    }
    return pid;
}

} // namespace ferrick::platform::x11
