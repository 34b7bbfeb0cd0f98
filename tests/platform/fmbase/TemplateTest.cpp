/*
 * Loads XML templates into a database and checks which documents are accepted, which columns the
 * containers get and which names become registered ids. A load only defines containers;
 * createTable and openFieldSet then make them, and an existing table keeps the definition it was
 * made from. Registering matters to the order of steps: id() registers a name it does not know, so
 * a test that a name is absent has to go through isRegistered and before any id() call for that
 * name.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FmbaseTestSupport.h"
#include "fmbase/data/Resource.h"

using fmtest::id;

namespace {

// Passes the length explicitly, so the parser is given exactly the string's bytes. The result is 0
// on refusal and something else on success.
int load(Data::IDatabase& db, const std::string& xml) { return db.loadDataTemplate(xml.data(), xml.size()); }

// True when `name` has been registered, without registering it: ids are
// handed out densely from 1.
bool isRegistered(const std::u16string& name) {
    // Walks upwards until an id has no name, which marks the end because ids have no gaps. The
    // comparison with 0 ends the loop if an unsigned id wraps round.
    for (NameId i = 1; i != 0; ++i) {
        std::u16string n = name_of_id(i);
        if (n.empty()) return false;
        if (n == name) return true;
    }
    return false;
}

// Keeps the order given, so results compare equal only if the columns come in that order. Names
// not yet known are registered on the way.
std::vector<NameId> ids(std::initializer_list<const char16_t*> names) {
    std::vector<NameId> out;
    for (const char16_t* n : names) out.push_back(id(n));
    return out;
}

}  // namespace

// Adds nothing to the base fixture, which supplies db, but gives these tests a suite name of their
// own.
class Template : public fmtest::DatabaseTest {};

TEST_F(Template, AcceptedAndRejectedDocuments) {
    // A valid index column to splice into the table cases, so that a refused table fails for the
    // reason its label gives and not for want of a key.
    const std::string col = R"(<col name="dwK" type="dword"/>)";
    struct Case {
        const char* label;
        std::string xml;
        bool accepted;
    } cases[] = {
        {"one field set", R"(<tables><fieldset name="tplA"><col name="strX" type="string"/></fieldset></tables>)",
         true},
        {"every column type",
         R"(<tables><table name="tplB" index-col="dwK" index-type="map">)" + col +
             R"(<col name="a" type="dword64"/><col name="b" type="byte"/><col name="c" type="bool"/>
             <col name="d" type="string"/><col name="e" type="blob"/></table></tables>)",
         true},
        {"tables and field sets in any order, declaration and comments anywhere",
         R"(<?xml version="1.0" encoding="utf-8"?><!-- head --><tables><!-- <view name="v" owner-table="tplC"></view> -->
            <table name="tplC" index-col="dwK" index-type="map"><!-- in a table -->)" +
             col + R"(</table><fieldset name="tplD"/><table name="tplE" index-col="dwK" index-type="map">)" + col +
             R"(</table></tables><!-- tail -->)",
         true},
        {"a view element is ignored",
         R"(<tables><view name="vwX" owner-table="tplA"></view><fieldset name="tplA"/></tables>)", true},
        {"index column need not come first",
         R"(<tables><table name="tplF" index-col="dwK" index-type="map"><col name="s" type="string"/>)" + col +
             R"(</table></tables>)",
         true},
        {"empty document", "", false},
        {"not well-formed", R"(<tables><fieldset name="tplA"></tables>)", false},
        {"not XML at all", "dword string", false},
        {"wrong root", R"(<tabels><fieldset name="tplA"/></tabels>)", false},
        {"unknown column type", R"(<tables><fieldset name="tplA"><col name="x" type="int"/></fieldset></tables>)",
         false},
        {"column type in capitals", R"(<tables><fieldset name="tplA"><col name="x" type="DWORD"/></fieldset></tables>)",
         false},
        {"column without name", R"(<tables><fieldset name="tplA"><col type="dword"/></fieldset></tables>)", false},
        {"column without type", R"(<tables><fieldset name="tplA"><col name="x"/></fieldset></tables>)", false},
        {"column with empty name", R"(<tables><fieldset name="tplA"><col name="" type="dword"/></fieldset></tables>)",
         false},
        {"field set without name", R"(<tables><fieldset><col name="x" type="dword"/></fieldset></tables>)", false},
        {"field set with empty name", R"(<tables><fieldset name=""/></tables>)", false},
        {"table without name", R"(<tables><table index-col="dwK" index-type="map">)" + col + "</table></tables>",
         false},
        {"table without index-col", R"(<tables><table name="tplB" index-type="map">)" + col + "</table></tables>",
         false},
        {"table without index-type", R"(<tables><table name="tplB" index-col="dwK">)" + col + "</table></tables>",
         false},
        {"index type other than map",
         R"(<tables><table name="tplB" index-col="dwK" index-type="hash">)" + col + "</table></tables>", false},
        {"index column not among the columns",
         R"(<tables><table name="tplB" index-col="dwMissing" index-type="map">)" + col + "</table></tables>", false},
        {"index column not a dword",
         R"(<tables><table name="tplB" index-col="s" index-type="map"><col name="s" type="string"/></table></tables>)",
         false},
        {"index column a dword64",
         R"(<tables><table name="tplB" index-col="q" index-type="map"><col name="q" type="dword64"/></table></tables>)",
         false},
        {"duplicate column in a field set",
         R"(<tables><fieldset name="tplA"><col name="x" type="dword"/><col name="x" type="string"/></fieldset></tables>)",
         false},
        {"duplicate column in a table",
         R"(<tables><table name="tplB" index-col="dwK" index-type="map">)" + col + col + "</table></tables>", false},
        {"two containers of one name",
         R"(<tables><fieldset name="tplA"/><table name="tplA" index-col="dwK" index-type="map">)" + col +
             "</table></tables>",
         false},
        {"unknown container element", R"(<tables><tabel name="tplA"/></tables>)", false},
        {"unknown element inside a container",
         R"(<tables><fieldset name="tplA"><column name="x" type="dword"/></fieldset></tables>)", false},
    };
    // The cases load into one database in turn, and later ones define tplA and tplB again. A name
    // known from an earlier document is therefore no ground for refusal, while the same name twice
    // within one document is.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(load(*db, c.xml) != 0, c.accepted);
    }
    // Differs from the empty document above, which passes a valid pointer with length 0; here the
    // pointer is null too.
    EXPECT_EQ(db->loadDataTemplate(nullptr, 0), 0);
}

TEST_F(Template, AFailedLoadChangesNothing) {
    const NameId group = id(u"tblGroup");
    // Taken before the load, to compare with what the database reports after it.
    const std::vector<NameId> before = db->columns(group);
    // A valid field set and a redefinition of tblGroup, spoilt by the last column.
    const std::string broken =
        R"(<tables><fieldset name="tplFailedOnly"><col name="dwFailedColumn" type="dword"/></fieldset>
           <table name="tblGroup" index-col="dwOther" index-type="map"><col name="dwOther" type="dword"/></table>
           <fieldset name="tplBad"><col name="x" type="float"/></fieldset></tables>)";
    // The fault sits in the last container, after two that are valid by themselves, so a loader
    // that applied each container as it read it would already have changed something.
    EXPECT_EQ(load(*db, broken), 0);
    // Names from the valid part must not be registered either, which means that ids may be handed
    // out only once the whole document has passed.
    EXPECT_FALSE(isRegistered(u"tplFailedOnly"));
    EXPECT_FALSE(isRegistered(u"dwFailedColumn"));
    EXPECT_EQ(db->columns(group), before);
    auto t = db->createTable(group);
    ASSERT_TRUE(t);
    // A table made now still follows the earlier definition, with dwGroup as its index and not
    // dwOther from the refused document.
    EXPECT_EQ(t->indexColumn(), id(u"dwGroup"));
}

TEST_F(Template, ColumnsInDeclaredOrderWhetherCreatedOrNot) {
    const auto expected = ids({u"dwId", u"strName", u"dwGen", u"bFlag", u"btKind", u"dw64Big", u"blobData"});
    EXPECT_EQ(db->columns(id(u"tblFriend")), expected);
    // Before this call the columns come from the template alone, afterwards from a container that
    // exists; both have to give the same list.
    ASSERT_TRUE(db->createTable(id(u"tblFriend")));
    EXPECT_EQ(db->columns(id(u"tblFriend")), expected);
    // The index column dwGroup stands second, as declared: being the index does not move it to the
    // front.
    EXPECT_EQ(db->columns(id(u"tblGroup")), ids({u"strTitle", u"dwGroup"}));
    EXPECT_EQ(db->columns(id(u"fsUser")),
              ids({u"dwUid", u"strNick", u"bOnline", u"btLevel", u"dw64Stamp", u"blobTicket"}));
    // id() gives the name an id here, but an id without a container has no columns.
    EXPECT_TRUE(db->columns(id(u"tplNoSuchContainer")).empty());
}

// The labels a template carries for its generator (title and doc on
// containers and columns, value children naming a column's codes) are not
// the loader's: they make no column and register no name.
TEST_F(Template, LabelsAndNamedValuesMakeNoColumns) {
    const std::string labelled =
        R"(<tables><table name="tplLabelled" index-col="dwK" index-type="map" title="Labelled" doc="A table.">
             <col name="dwK" type="dword" title="Key" doc="The key."/>
             <col name="dwKind" type="dword" title="Kind" doc="A code.">
               <value code="0" name="valNone" doc="No kind."/><value code="1" name="valOne" doc="One."/>
             </col>
             <col name="strText" type="string" title="Text" doc="A text."/>
           </table>
           <fieldset name="tplLabelledSet" title="Set" doc="A record.">
             <col name="btCode" type="byte" title="Code" doc="A byte."><value code="255" name="valTop" doc="All."/></col>
           </fieldset></tables>)";
    ASSERT_NE(load(*db, labelled), 0);
    EXPECT_EQ(db->columns(id(u"tplLabelled")), ids({u"dwK", u"dwKind", u"strText"}));
    EXPECT_EQ(db->columns(id(u"tplLabelledSet")), ids({u"btCode"}));
    // Covers the names of value children and the titles of a column and of a table. The check
    // cannot use id(), which would register the very names it asks about.
    for (const char16_t* name : {u"valNone", u"valOne", u"valTop", u"Kind", u"Labelled"}) {
        EXPECT_FALSE(isRegistered(name)) << "registered: "
                                         << std::string(name, name + std::char_traits<char16_t>::length(name));
    }
    auto table = db->createTable(id(u"tplLabelled"));
    ASSERT_TRUE(table);
    // The index is still resolved among columns that carry labels.
    EXPECT_EQ(table->indexColumn(), id(u"dwK"));
}

TEST_F(Template, ReloadingIsIdempotentAndARedefinitionAppliesToNewContainers) {
    // The two versions share the name and the index and differ in the second column, a dword
    // called old against a string called new, so the column list tells which one a table was made
    // from.
    const std::string v1 = R"(<tables><table name="tplRedef" index-col="k" index-type="map">
        <col name="k" type="dword"/><col name="old" type="dword"/></table></tables>)";
    const std::string v2 = R"(<tables><table name="tplRedef" index-col="k" index-type="map">
        <col name="k" type="dword"/><col name="new" type="string"/></table></tables>)";
    const NameId table = id(u"tplRedef");
    ASSERT_NE(load(*db, v1), 0);
    auto t = db->createTable(table);
    ASSERT_TRUE(t);
    ASSERT_NE(load(*db, v1), 0);
    // The same pointer, not merely an equal table: a reload must not replace a container that
    // others may hold.
    EXPECT_EQ(db->openTable(table).get(), t.get()) << "reloading keeps the existing table";
    ASSERT_NE(load(*db, v2), 0);

    // The existing table keeps the definition it was made from.
    EXPECT_EQ(db->columns(table), ids({u"k", u"old"}));
    auto w = t->getWriter();
    w->lock();
    w->addRow(Data::RowKey{1})->setDword(id(u"old"), 5);
    // The second addRow returns the row just made. The column new is unknown to this table,
    // although the loaded definition has it, so the write is dropped.
    w->addRow(Data::RowKey{1})->setString(id(u"new"), u"ignored");
    w->unlock();
    EXPECT_EQ(t->getRow(Data::RowKey{1})->getDword(id(u"old")), 5u);
    EXPECT_EQ(t->getRow(Data::RowKey{1})->getString(id(u"new")), u"");

    // Made again, it has the new columns.
    db->removeTable(table);
    // The definition is looked up when the table is made, so v2 applies now. The removed table is
    // still held through t, which does not affect the new one.
    auto again = db->createTable(table);
    ASSERT_TRUE(again);
    EXPECT_EQ(db->columns(table), ids({u"k", u"new"}));
    auto w2 = again->getWriter();
    w2->addRow(Data::RowKey{1})->setString(id(u"new"), u"text");
    EXPECT_EQ(again->getRow(Data::RowKey{1})->getString(id(u"new")), u"text");
}

TEST_F(Template, LoadsTheNamedDataTemplateResource) {
    // Static arrays, so their bytes stay in place while registered. The two differ in the name of
    // the field set, which shows later which of them was loaded.
    static const char tpl[] =
        R"(<tables><fieldset name="tplFromRes"><col name="dwR" type="dword"/></fieldset></tables>)";
    static const char newer[] =
        R"(<tables><fieldset name="tplFromResNewer"><col name="dwR" type="dword"/></fieldset></tables>)";
    EXPECT_EQ(db->loadDataTemplateFromRes(u"TPLTEST"), 0) << "no such resource";
    // The length leaves out the terminating zero, which is no part of the document. The resource
    // type counts in the search as well as the name, so this entry is not found.
    Data::registerResource(u"OTHERTYPE", u"TPLTEST", tpl, sizeof(tpl) - 1);
    EXPECT_EQ(db->loadDataTemplateFromRes(u"TPLTEST"), 0) << "a resource of another type";

    Data::registerResource(u"DATATEMPLATE", u"TPLTEST", tpl, sizeof(tpl) - 1);
    // A second entry under the same type and name. It hides the first without replacing it, as the
    // unregistering further down shows.
    Data::registerResource(u"DATATEMPLATE", u"TPLTEST", newer, sizeof(newer) - 1);
    EXPECT_NE(db->loadDataTemplateFromRes(u"TPLTEST"), 0);
    EXPECT_TRUE(db->openFieldSet(id(u"tplFromResNewer"))) << "the latest registration is loaded";
    // Only the latest entry was loaded; the hidden one was not merged in.
    EXPECT_FALSE(db->openFieldSet(id(u"tplFromRes")));

    // The data pointer picks which of the two entries goes. With the newer one gone the older is
    // found again, and its field set can be opened for the first time.
    Data::unregisterResource(u"DATATEMPLATE", u"TPLTEST", newer);
    EXPECT_NE(db->loadDataTemplateFromRes(u"TPLTEST"), 0);
    EXPECT_TRUE(db->openFieldSet(id(u"tplFromRes")));

    static const char broken[] = "<tables><fieldset name=\"tplX\">";
    // This resource is found but is not well-formed, so the 0 comes from the loader and not from
    // the search as at the start.
    Data::registerResource(u"DATATEMPLATE", u"TPLBROKEN", broken, sizeof(broken) - 1);
    EXPECT_EQ(db->loadDataTemplateFromRes(u"TPLBROKEN"), 0);
    Data::unregisterResource(u"DATATEMPLATE", u"TPLBROKEN", broken);
    // Registration takes no database, so entries are not tied to this fixture and are removed by
    // hand. Left behind, they would break the first expectation if the test ran again in the same
    // process. The checks above are all EXPECT, so a failure still reaches these lines.
    Data::unregisterResource(u"DATATEMPLATE", u"TPLTEST", tpl);
    Data::unregisterResource(u"OTHERTYPE", u"TPLTEST", tpl);
}

TEST_F(Template, ColumnsWhoseIdsLieFarApartAreFound) {
    // A container may mix a name registered long ago with one registered
    // after many others; its columns must still be told apart.
    const NameId early = id(u"dwGen");
    // The letter and the number of x's together make each name distinct: i = 0 gives "Ax", i = 27
    // gives "Bxx" and i = 1499 gives "R" with 58 x's. The 1,500 new names push later ids far from
    // dwGen.
    for (int i = 0; i < 1500; ++i)
        id(u"tplFiller." + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
           std::u16string(static_cast<std::size_t>(i / 26 + 1), u'x'));
    const std::string xml = R"(<tables><table name="tplSparse" index-col="dwGen" index-type="map">
        <col name="tplLateText" type="string"/><col name="dwGen" type="dword"/><col name="tplLateNumber" type="dword"/>
        </table></tables>)";
    ASSERT_NE(load(*db, xml), 0);
    const NameId lateText = id(u"tplLateText");
    const NameId lateNumber = id(u"tplLateNumber");
    // Guards the premise: without a wide gap between the ids the checks below would pass and prove
    // nothing.
    ASSERT_GT(lateNumber - early, 1024);
    auto t = db->createTable(id(u"tplSparse"));
    ASSERT_TRUE(t);
    // The writer is a temporary that is released at the end of this statement; the row outlives it
    // and its writes still reach the table.
    auto row = t->getWriter()->addRow(Data::RowKey{3});
    row->setString(lateText, u"late");
    row->setDword(lateNumber, 9);
    row->setDword(id(u"dwId"), 4);  // a column of another table
    auto read = t->getRow(Data::RowKey{3});
    // dwGen is the index column of this table, so it reads as the key, 3, without having been
    // written.
    EXPECT_EQ(read->getDword(early), 3u);
    EXPECT_EQ(read->getString(lateText), u"late");
    EXPECT_EQ(read->getDword(lateNumber), 9u);
    EXPECT_EQ(read->getDword(id(u"dwId")), 0u);
    // Declared order, not order of ids: dwGen has the lowest id of the three and stays in the
    // middle.
    EXPECT_EQ(db->columns(id(u"tplSparse")), ids({u"tplLateText", u"dwGen", u"tplLateNumber"}));
}

TEST_F(Template, ANameBetweenAContainersColumnsIsNotOneOfThem) {
    // Registered in this order so that the middle id falls between the other two; the assertions
    // below confirm it.
    const NameId a = id(u"tplGapA");
    const NameId mid = id(u"tplGapMid");
    const NameId b = id(u"tplGapB");
    ASSERT_LT(a, mid);
    ASSERT_LT(mid, b);
    const std::string xml = R"(<tables><fieldset name="tplGap">
        <col name="tplGapA" type="dword"/><col name="tplGapB" type="dword"/></fieldset></tables>)";
    ASSERT_NE(load(*db, xml), 0);
    auto set = db->openFieldSet(id(u"tplGap"));
    ASSERT_TRUE(set);
    set->setDword(a, 1);
    // The id lies within the range of the set's columns but belongs to none of them, so the write
    // has to be dropped.
    set->setDword(mid, 2);
    set->setDword(b, 3);
    EXPECT_EQ(set->getDword(a), 1u);
    // The stray 2 can be read back nowhere: not under its own id, and the neighbours still hold 1
    // and 3.
    EXPECT_EQ(set->getDword(mid), 0u);
    EXPECT_EQ(set->getDword(b), 3u);
}
