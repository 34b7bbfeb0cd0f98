#pragma once

/// \file
/// Everything a user interface needs to read the logged-in account's database:
///
/// \code
///   namespace t = logininfo::tables;
///   auto db = Data::queryDatabase(uid);                  // null before login
///   auto favourites = db->openTable(t::SList::id());     // tblLoginSList
///   auto rows = favourites->getRows();                   // a snapshot
///   for (uint32_t i = 0; i < rows->count(); ++i) {
///       std::u16string name = t::SList::strName.get(*rows->getRow(i));
///   }
/// \endcode
///
/// Containers and columns are those of the table template (the installed
/// share/logininfo/LOGINTABLE.xml), named in C++ by logininfo/Tables.h and
/// listed in share/logininfo/tables.md; every handle is a comptr holding one
/// reference. Reads are
/// safe from any thread; subscribe to a container to hear of its changes.
/// Only the module writes. Link fmbase. Requires C++20.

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
#include "logininfo/Tables.h"
#include "protocomm/ProtoA2U.h"
