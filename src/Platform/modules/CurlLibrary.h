#pragma once

#include "Platform/modules/CurlFunctions.h"

#include <QString>

#include <variant>

/// libcurl lives in a module of its own (ondrel-curl.so), loaded on the first
/// transfer: linked into the program it would load libcurl and its TLS, LDAP,
/// SASL, SSH and RTMP libraries before main() runs, and nothing at launch
/// downloads anything.
namespace ferrick::platform::CurlLibrary {

/// The functions, the module loaded on first use; or why they cannot be had,
/// a sentence naming the module. Safe on any thread.
std::variant<const CurlFunctions *, QString> functions();

} // namespace ferrick::platform::CurlLibrary
