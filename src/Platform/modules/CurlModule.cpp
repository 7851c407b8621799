// The curl module: libcurl's functions for the program's transfers, in a
// module of its own so that the program does not load libcurl and its
// libraries at start (CurlLibrary.h).
#include "Platform/modules/CurlFunctions.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) const ferrick::platform::CurlFunctions *ondrel_curl_functions()
{
    // Once for the process, before the first handle, on whichever thread asks first.
    static const bool started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    static const ferrick::platform::CurlFunctions table{
        .easyInit = curl_easy_init,
        .easySetopt = curl_easy_setopt,
        .easyPerform = curl_easy_perform,
        .easyGetinfo = curl_easy_getinfo,
        .easyCleanup = curl_easy_cleanup,
        .easyStrerror = curl_easy_strerror,
        .slistAppend = curl_slist_append,
        .slistFreeAll = curl_slist_free_all,
        .multiInit = curl_multi_init,
        .multiAddHandle = curl_multi_add_handle,
        .multiRemoveHandle = curl_multi_remove_handle,
        .multiPerform = curl_multi_perform,
        .multiInfoRead = curl_multi_info_read,
        .multiPoll = curl_multi_poll,
        .multiCleanup = curl_multi_cleanup,
    };
    return started ? &table : nullptr;
}

static_assert(std::is_same_v<decltype(&ondrel_curl_functions), ferrick::platform::CurlLibrary::Entry>);
