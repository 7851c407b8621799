#pragma once

#include "FerrickSTT/LocalHttpClient.h"

#include <memory>

/// The local HTTP module (Qt's network access), loaded on the first request:
/// the program does not load the network library and its security libraries
/// at start for a service that may never be asked.
namespace ferrick::stt::LocalHttpModule {

inline constexpr char moduleFileName[] = "ondrel-local-http.so";
inline constexpr char makeClientEntry[] = "ferrick_stt_make_local_http_client";

/// A new client, owned by the caller (deleted through its virtual destructor).
using MakeClient = LocalHttpClient *(*)();

/// A client that loads the module on its first request and hands every
/// request to the module's client. When the module cannot be loaded, each
/// request is answered at once with a failure that says why.
std::shared_ptr<LocalHttpClient> client();

} // namespace ferrick::stt::LocalHttpModule
