#pragma once
// Why a completion ("Close Job", the bulk "Close") was not done, from what
// DCComplete returned: its reason where it carries one, else the server's
// error it left in DCLastError (cleared before the call by the caller).
#include "commands/DespatchRequest.h"

#include <QString>

#include <type_traits>

template <class Result>
QString CompleteFailure(const Result &result)
{
    if constexpr (std::is_same_v<Result, bool>)
        return DCLastError.trimmed();
    else
        return result.reason;
}
