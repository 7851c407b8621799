// The local HTTP module: Qt's network access sends the requests. Built as a
// module of its own so that the program does not load the network library at
// start.
#include "FerrickSTT/LocalHttpModule.h"
#include "FerrickSTT/QtLocalHttpClient.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) ferrick::stt::LocalHttpClient *ferrick_stt_make_local_http_client()
{
    return new ferrick::stt::QtLocalHttpClient();
}

static_assert(std::is_same_v<decltype(&ferrick_stt_make_local_http_client), ferrick::stt::LocalHttpModule::MakeClient>);
