/*
 * One function-local static slot, empty at first, returned to every caller.
 */
#include "core/sharedconnection.h"

std::unique_ptr<db::Connection>& SharedConnection()
{
    static std::unique_ptr<db::Connection> slot;
    return slot;
}
