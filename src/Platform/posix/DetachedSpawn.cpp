/*
 * Starts a program in a session of its own, with its signal state reset and only descriptors 0 to
 * 2 left open. start() turns the options into an argument vector, has prepare() fill a SpawnSetup
 * and hands both to posix_spawn(). Each step yields an error number, zero for success; the first
 * failure becomes the text in `error` and a return of -1.
 */
#include "Platform/DetachedSpawn.h"

#include <QByteArray>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <vector>

extern char **environ;

namespace ferrick::platform::DetachedSpawn {

namespace {

/// posix_spawn's attributes and file actions, destroyed on every path.
struct SpawnSetup {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    // Each flag is set right after its init call succeeds, so the destructor never destroys an
    // object that was not initialised.
    bool hasAttributes = false;
    bool hasActions = false;

    ~SpawnSetup()
    {
        if (hasActions)
            posix_spawn_file_actions_destroy(&actions);
        if (hasAttributes)
            posix_spawnattr_destroy(&attributes);
    }
};

int prepare(SpawnSetup &setup, const Options &options)
{
    if (int result = posix_spawnattr_init(&setup.attributes))
        return result;
    setup.hasAttributes = true;
    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t allSignals;
    sigfillset(&allSignals);
    // Blocked and ignored signals survive exec: without this mask and the default set below, the
    // program would inherit the caller's.
    if (int result = posix_spawnattr_setsigmask(&setup.attributes, &noSignals))
        return result;
    if (int result = posix_spawnattr_setsigdefault(&setup.attributes, &allSignals))
        return result;
    // The mask and the default set take effect only through their flags.
    if (int result = posix_spawnattr_setflags(&setup.attributes,
                                              POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF))
        return result;

    if (int result = posix_spawn_file_actions_init(&setup.actions))
        return result;
    setup.hasActions = true;
    int result = options.standardInput >= 0
        ? posix_spawn_file_actions_adddup2(&setup.actions, options.standardInput, STDIN_FILENO)
        : posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (result)
        return result;
    if (!options.inheritOutput) {
        if ((result = posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0)))
            return result;
        if ((result = posix_spawn_file_actions_adddup2(&setup.actions, STDOUT_FILENO, STDERR_FILENO)))
            return result;
    }
    // Must stay the last action, as they run in the order added: `standardInput` may be a
    // descriptor above 2 and has to be duplicated onto 0 before everything from 3 up is closed.
    return posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
}

} // namespace

pid_t start(const Options &options, QString *error)
{
    const QByteArray executable = options.executable.toLocal8Bit();
    // `argv` points into these arrays, so they must stay unchanged until posix_spawn() returns.
    // Two arguments give three entries here and four in `argv`, counting the final null.
    std::vector<QByteArray> storage;
    storage.reserve(options.arguments.size() + 1);
    storage.push_back(options.argumentZero.isEmpty() ? executable : options.argumentZero.toLocal8Bit());
    for (const QString &argument : options.arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    argv.reserve(storage.size() + 1);
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    SpawnSetup setup;
    int result = prepare(setup, options);
    pid_t pid = -1;
    if (result == 0)
        result = posix_spawn(&pid, executable.constData(), &setup.actions, &setup.attributes, argv.data(), environ);
    // posix_spawn() returns its error number instead of setting errno, as the calls in prepare()
    // do.
    if (result != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(result));
        return -1;
    }
    return pid;
}

} // namespace ferrick::platform::DetachedSpawn
