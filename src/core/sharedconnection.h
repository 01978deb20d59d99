#pragma once
// The program's one database connection slot. Whoever needs the database puts a new connection
// here, and closes and empties it again within the same handler (GUI thread only). The
// application object's m_pConnection refers to this slot.
#include "platform/db/database.h"

#include <memory>

std::unique_ptr<db::Connection>& SharedConnection();
