#pragma once

// Everything a user interface needs to read the logged-in account's database:
//
//   auto db = Data::queryDatabase(uid);                  // null before login
//   auto favourites = db->openTable(insert_name_id(u"tblLoginSList"));
//   auto rows = favourites->getRows();                   // a snapshot
//   for (uint32_t i = 0; i < rows->count(); ++i) {
//       auto row = rows->getRow(i);
//       std::u16string name = row->getString(insert_name_id(u"strName"));
//   }
//
// Containers and columns are named by the table template (the installed
// LOGINTABLE.xml); every handle is a comptr holding one reference. Reads are
// safe from any thread; subscribe to a container to hear of its changes.
// Only the module writes. Link fmbase. Requires C++20.

#include "fmbase/NameId.h"
#include "fmbase/comptr.h"
#include "fmbase/data/ChangeNotice.h"
#include "fmbase/data/Database.h"
#include "fmbase/data/IDatabase.h"
#include "fmbase/data/IFieldSet.h"
#include "fmbase/data/IRow.h"
#include "fmbase/data/IRowSet.h"
#include "fmbase/data/ITable.h"
#include "fmbase/data/RowKey.h"
#include "protocomm/ProtoA2U.h"
