// Ondrel's now-playing helper, the door to its verbs:
//
//   mpris-adapter read    one JSON answer for the one-shot reader, done here
//   mpris-adapter …       every other verb (stream, send, seek, speed, raise):
//                         carried on by `mpris-players` beside this program,
//                         which takes the same arguments
//
// The read runs every few seconds while the panel is open and a player plays,
// so it is kept small: the session bus through sd-bus, no Qt to load, every
// player asked at once. The answer and the choice of player are those of the
// other verbs: Playing before Paused before the rest, then the lowest bus name;
// a player without a title is none. Every bus call gets 1 s; a player that does
// not answer in time is left out.
#include "FerrickMedia/adapter/MprisReadAnswer.h"

#include <systemd/sd-bus.h>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace ferrick::media::adapter;

namespace {

constexpr const char *objectPath = "/org/mpris/MediaPlayer2";
constexpr const char *playerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char *rootInterface = "org.mpris.MediaPlayer2";
constexpr std::string_view prefix = "org.mpris.MediaPlayer2.";
constexpr std::uint64_t callTimeoutMicroseconds = 1'000'000;

struct BusDeleter {
    void operator()(sd_bus *bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageDeleter {
    void operator()(sd_bus_message *message) const { sd_bus_message_unref(message); }
};
using Bus = std::unique_ptr<sd_bus, BusDeleter>;
using Message = std::unique_ptr<sd_bus_message, MessageDeleter>;

// MARK: Values inside a variant (the reader stands at its start; each call
// consumes the value, whatever its type)

/// One value of a basic bus type.
union Basic {
    const char *s;
    int b;
    std::uint8_t y;
    std::int16_t n;
    std::uint16_t q;
    std::int32_t i;
    std::uint32_t u;
    std::int64_t x;
    std::uint64_t t;
    double d;
};

/// Reads a value of one of the basic types in `types`; anything else is
/// skipped and gives none.
std::optional<Basic> readBasic(sd_bus_message *message, const char *signature, const char *types)
{
    Basic value{};
    if (signature[1] != '\0' || !std::strchr(types, signature[0])) {
        sd_bus_message_skip(message, signature);
        return std::nullopt;
    }
    if (sd_bus_message_read_basic(message, signature[0], &value) < 0)
        return std::nullopt;
    return value;
}

/// A number of any bus type (a boolean counts as 0 or 1, a text when it is a number).
std::optional<double> readNumber(sd_bus_message *message, const char *signature)
{
    const std::optional<Basic> value = readBasic(message, signature, "ynqiuxtdbs");
    if (!value)
        return std::nullopt;
    switch (signature[0]) {
    case 'y': return value->y;
    case 'n': return value->n;
    case 'q': return value->q;
    case 'i': return value->i;
    case 'u': return value->u;
    case 'x': return static_cast<double>(value->x);
    case 't': return static_cast<double>(value->t);
    case 'd': return value->d;
    case 'b': return value->b ? 1 : 0;
    default: break;
    }
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    const char *begin = value->s ? value->s : "";
    while (blank(*begin))
        ++begin;
    char *end = nullptr;
    const double number = std::strtod(begin, &end);
    while (end && blank(*end))
        ++end;
    if (end == begin || !end || *end != '\0')
        return std::nullopt;
    return number;
}

/// A value as text: a string, an object path or a signature as it is, a
/// number or a boolean written out; anything else is empty.
std::string readText(sd_bus_message *message, const char *signature)
{
    const std::optional<Basic> value = readBasic(message, signature, "sogbynqiuxtd");
    if (!value)
        return {};
    switch (signature[0]) {
    case 'b': return value->b ? "true" : "false";
    case 'y': return std::to_string(value->y);
    case 'n': return std::to_string(value->n);
    case 'q': return std::to_string(value->q);
    case 'i': return std::to_string(value->i);
    case 'u': return std::to_string(value->u);
    case 'x': return std::to_string(value->x);
    case 't': return std::to_string(value->t);
    case 'd': return json::shortestDouble(value->d);
    default: return value->s ? value->s : "";
    }
}

/// A list of strings, or a single string as a list of one; anything else is none.
std::vector<std::string> readStrings(sd_bus_message *message, const char *signature)
{
    if (std::strcmp(signature, "as") == 0) {
        char **list = nullptr;
        std::vector<std::string> result;
        if (sd_bus_message_read_strv(message, &list) < 0)
            return result;
        for (char **entry = list; entry && *entry; ++entry) {
            result.emplace_back(*entry);
            std::free(*entry);
        }
        std::free(list);
        return result;
    }
    if (std::strcmp(signature, "s") == 0)
        return {readText(message, signature)};
    sd_bus_message_skip(message, signature);
    return {};
}

/// Walks a{sv}: `take(key, signature)` reads or skips each value.
template <class Take>
bool forEachProperty(sd_bus_message *message, Take take)
{
    if (sd_bus_message_enter_container(message, 'a', "{sv}") <= 0)
        return false;
    while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
        const char *key = nullptr;
        char type = 0;
        const char *contents = nullptr;
        if (sd_bus_message_read_basic(message, 's', &key) < 0 || sd_bus_message_peek_type(message, &type, &contents) <= 0
            || type != 'v' || sd_bus_message_enter_container(message, 'v', contents) <= 0)
            return false;
        // A copy: the signature points into the message, which moves on.
        const std::string signature = contents;
        take(std::string_view(key), signature.c_str());
        if (sd_bus_message_exit_container(message) < 0 || sd_bus_message_exit_container(message) < 0)
            return false;
    }
    return sd_bus_message_exit_container(message) >= 0;
}

void readPlayerProperties(sd_bus_message *reply, ReadPlayer &player)
{
    forEachProperty(reply, [&](std::string_view key, const char *signature) {
        if (key == "PlaybackStatus")
            player.playbackStatus = readText(reply, signature);
        else if (key == "Position")
            player.positionMicroseconds = readNumber(reply, signature);
        else if (key == "Rate")
            player.rate = readNumber(reply, signature);
        else if (key == "Metadata" && std::strcmp(signature, "a{sv}") == 0)
            forEachProperty(reply, [&](std::string_view field, const char *type) {
                if (field == "xesam:title")
                    player.title = readText(reply, type);
                else if (field == "xesam:artist")
                    player.artists = readStrings(reply, type);
                else if (field == "xesam:album")
                    player.album = readText(reply, type);
                else if (field == "mpris:length")
                    player.lengthMicroseconds = readNumber(reply, type);
                else
                    sd_bus_message_skip(reply, type);
            });
        else
            sd_bus_message_skip(reply, signature);
    });
}

void readRootProperties(sd_bus_message *reply, ReadPlayer &player)
{
    forEachProperty(reply, [&](std::string_view key, const char *signature) {
        if (key == "DesktopEntry")
            player.desktopEntry = readText(reply, signature);
        else
            sd_bus_message_skip(reply, signature);
    });
}

// MARK: Asking every player at once

/// One GetAll call on its way.
struct Call {
    Message reply;
    bool done = false;
};

int onReply(sd_bus_message *reply, void *userdata, sd_bus_error *)
{
    auto *call = static_cast<Call *>(userdata);
    call->reply.reset(sd_bus_message_ref(reply));
    call->done = true;
    return 0;
}

bool sendGetAll(sd_bus *bus, const std::string &service, const char *interface, Call &call)
{
    sd_bus_message *message = nullptr;
    if (sd_bus_message_new_method_call(bus, &message, service.c_str(), objectPath, "org.freedesktop.DBus.Properties",
                                       "GetAll") < 0)
        return false;
    const Message owned(message);
    return sd_bus_message_append(message, "s", interface) >= 0
           && sd_bus_call_async(bus, nullptr, message, onReply, &call, callTimeoutMicroseconds) >= 0;
}

/// The error a call ended with, as the player put it; none for a reply or a
/// player that did not answer in time.
std::optional<std::string> answeredError(const Call &call)
{
    if (!call.reply || !sd_bus_message_is_method_error(call.reply.get(), nullptr))
        return std::nullopt;
    const sd_bus_error *error = sd_bus_message_get_error(call.reply.get());
    const std::string name = error && error->name ? error->name : "";
    const std::string text = error && error->message ? error->message : "";
    for (const char *silent : {"NoReply", "Timeout", "TimedOut", "did not receive a reply"})
        if (name.find(silent) != std::string::npos || text.find(silent) != std::string::npos)
            return std::nullopt;
    if (text.empty() && name.empty())
        return std::nullopt;
    return text.empty() ? name : text;
}

bool succeeded(const Call &call)
{
    return call.done && call.reply && !sd_bus_message_is_method_error(call.reply.get(), nullptr);
}

/// Seconds since 1970, to the millisecond.
double now()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count()) / 1000.0;
}

int read()
{
    sd_bus *opened = nullptr;
    const Bus bus(sd_bus_open_user(&opened) >= 0 ? opened : nullptr);
    bool loaded = false;
    std::vector<std::string> names;
    if (bus) {
        sd_bus_message *call = nullptr;
        sd_bus_message *reply = nullptr;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        if (sd_bus_message_new_method_call(bus.get(), &call, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus", "ListNames") >= 0
            && sd_bus_call(bus.get(), call, callTimeoutMicroseconds, &error, &reply) >= 0) {
            char **list = nullptr;
            if (sd_bus_message_read_strv(reply, &list) >= 0) {
                loaded = true;
                for (char **entry = list; entry && *entry; ++entry) {
                    if (std::string_view(*entry).starts_with(prefix))
                        names.emplace_back(*entry);
                    std::free(*entry);
                }
                std::free(list);
            }
        }
        sd_bus_message_unref(reply);
        sd_bus_message_unref(call);
        sd_bus_error_free(&error);
    }
    // Both property sets of every player asked for at once, then the answers awaited.
    std::vector<Call> playerCalls(names.size());
    std::vector<Call> rootCalls(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!sendGetAll(bus.get(), names[i], playerInterface, playerCalls[i]))
            playerCalls[i].done = true;
        if (!sendGetAll(bus.get(), names[i], rootInterface, rootCalls[i]))
            rootCalls[i].done = true;
    }
    const auto pending = [&] {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (!playerCalls[i].done || !rootCalls[i].done)
                return true;
        return false;
    };
    while (bus && pending()) {
        const int processed = sd_bus_process(bus.get(), nullptr);
        if (processed < 0)
            break;
        if (processed == 0 && sd_bus_wait(bus.get(), std::numeric_limits<std::uint64_t>::max()) < 0)
            break;
    }
    std::vector<ReadPlayer> players;
    std::optional<std::string> err;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!succeeded(playerCalls[i])) {
            if (std::optional<std::string> error = answeredError(playerCalls[i]))
                err = std::move(error); // the player answered, with an error
            continue; // silent: left out
        }
        ReadPlayer player;
        player.busName = names[i];
        readPlayerProperties(playerCalls[i].reply.get(), player);
        if (succeeded(rootCalls[i]))
            readRootProperties(rootCalls[i].reply.get(), player);
        players.push_back(std::move(player));
    }
    const std::optional<ReadPlayer> player = chooseReadPlayer(std::move(players));
    const std::string answer = readAnswer(loaded, player, now(), player ? std::nullopt : err) + '\n';
    std::fwrite(answer.data(), 1, answer.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

/// The folder this program lies in.
std::string ownFolder()
{
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    const std::string self(path, static_cast<std::size_t>(length));
    return self.substr(0, self.rfind('/'));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "read") == 0)
        return read();
    // The other verbs keep this process (its id, its arguments, its parent's
    // death signal) and carry on in the program that speaks them.
    const std::string players = ownFolder() + "/mpris-players";
    ::execv(players.c_str(), argv);
    std::fprintf(stderr, "the helper %s could not be started: %s\n", players.c_str(), std::strerror(errno));
    return 1;
}
