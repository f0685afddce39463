// The store's schema as numbered migrations in SQL that both backends accept. Apply brings a
// database up to the newest version inside one transaction, recording each step in the table
// schema_version, and refuses a database that is newer than this program. Migrations are
// never edited once released; a change of schema is a new migration at the end of the list.
#pragma once

#include <string_view>
#include <vector>

#include "server/store/SqlConnection.h"

namespace pqserver {

struct Migration {
  int version;
  std::string_view sql;
};

class Migrations {
 public:
  static const std::vector<Migration>& All();
  static int Latest();

  // Applies the missing migrations; returns the schema version afterwards. Throws StoreError.
  static int Apply(SqlConnection& connection, long long nowMs);
};

}  // namespace pqserver
