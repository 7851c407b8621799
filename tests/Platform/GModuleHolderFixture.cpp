// A library opened through GLib whose load-time check runs while GLib holds
// its module lock; a gate named in the environment ("<fd told>,<fd waited
// on>") holds it there, and it then asks the system loader for a symbol.
#include <gmodule.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

extern "C" __attribute__((visibility("default"))) const gchar *g_module_check_init(GModule *)
{
    int told = -1;
    int waited = -1;
    if (const char *gate = std::getenv("ONDREL_TEST_HOLDER_GATE"))
        std::sscanf(gate, "%d,%d", &told, &waited);
    char byte = 1;
    if (told >= 0)
        (void)!::write(told, &byte, 1);
    if (waited >= 0)
        (void)!::read(waited, &byte, 1);
    (void)::dlsym(RTLD_DEFAULT, "g_module_open");
    return nullptr;
}
