// A module for the loader's lock-order case: its constructor opens a module
// through GLib while the system loader still loads it, as libraries do that
// look for the program's own symbols when they load. A gate named in the
// environment ("<fd told>,<fd waited on>") says when the constructor runs and
// holds it there until the case lets it go on.
#include <gmodule.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

__attribute__((constructor)) void openAModuleWhileLoaded()
{
    int told = -1;
    int waited = -1;
    if (const char *gate = std::getenv("ONDREL_TEST_OPENER_GATE"))
        std::sscanf(gate, "%d,%d", &told, &waited);
    char byte = 1;
    if (told >= 0)
        (void)!::write(told, &byte, 1);
    if (waited >= 0)
        (void)!::read(waited, &byte, 1);
    if (GModule *program = g_module_open(nullptr, G_MODULE_BIND_LOCAL))
        g_module_close(program);
}

} // namespace

extern "C" __attribute__((visibility("default"))) int ondrel_test_opener_answer()
{
    return 7;
}
