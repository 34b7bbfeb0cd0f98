cmake_policy(VERSION 3.25)
# Runs cmake/GenTables.cmake (GENERATOR) on small templates written into
# WORK_DIR: each bad one must fail with its exact message, each good one must
# write the header and page lines it is expected to. Run with cmake -P.

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

set(failures "")
set_property(GLOBAL PROPERTY gen_tables_cases 0)

# A template of one container whose body is BODY, its own attributes ATTRS.
function(template out kind attrs body)
  set(${out} "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<tables>\n  <${kind} ${attrs}>\n${body}\n  </${kind}>\n</tables>\n"
      PARENT_SCOPE)
endfunction()

# Runs the generator on XML; sets rc, err (white space folded), header, page.
function(generate xml)
  get_property(n GLOBAL PROPERTY gen_tables_cases)
  math(EXPR n "${n} + 1")
  set_property(GLOBAL PROPERTY gen_tables_cases ${n})
  set(input ${WORK_DIR}/case${n}.xml)
  file(WRITE ${input} "${xml}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DHEADER=${WORK_DIR}/case${n}.h -DDOC=${WORK_DIR}/case${n}.md
            -P ${GENERATOR}
    RESULT_VARIABLE code ERROR_VARIABLE stderr OUTPUT_QUIET)
  # CMake wraps a long message over lines: compared with its white space folded.
  string(REGEX REPLACE "[ \t\r\n]+" " " stderr "${stderr}")
  set(rc ${code} PARENT_SCOPE)
  set(err "${stderr}" PARENT_SCOPE)
  set(input ${input} PARENT_SCOPE)
  set(header "" PARENT_SCOPE)
  set(page "" PARENT_SCOPE)
  if(EXISTS ${WORK_DIR}/case${n}.h)
    file(READ ${WORK_DIR}/case${n}.h h)
    file(READ ${WORK_DIR}/case${n}.md d)
    set(header "${h}" PARENT_SCOPE)
    set(page "${d}" PARENT_SCOPE)
  endif()
endfunction()

# The generator refuses XML with exactly MESSAGE (after "<input>: ") and
# writes nothing.
function(expect_refusal label xml message)
  generate("${xml}")
  set(whole "${input}: ${message}")
  string(FIND "${err}" "(message): ${whole} Call Stack" at)
  if(at EQUAL -1)
    string(FIND "${err}" "(message): ${whole} " at)
  endif()
  if(rc EQUAL 0 OR at EQUAL -1 OR NOT header STREQUAL "")
    list(APPEND failures "${label}: expected the refusal '${whole}', got exit ${rc} and: ${err}")
    set(failures "${failures}" PARENT_SCOPE)
  endif()
endfunction()

# The generator accepts XML, and the header contains each line of ARGN up
# to PAGE, the page each line after it ("<SC>" stands for a semicolon, which
# would split the list of lines).
function(expect_output label xml)
  generate("${xml}")
  if(NOT rc EQUAL 0)
    list(APPEND failures "${label}: expected success, got exit ${rc}: ${err}")
    set(failures "${failures}" PARENT_SCOPE)
    return()
  endif()
  string(REPLACE ";" "<SC>" header "${header}")
  string(REPLACE ";" "<SC>" page "${page}")
  set(which header)
  foreach(line IN LISTS ARGN)
    if(line STREQUAL "PAGE")
      set(which page)
      continue()
    endif()
    string(FIND "${${which}}" "${line}\n" at)
    if(at EQUAL -1)
      list(APPEND failures "${label}: the ${which} lacks the line '${line}'")
    endif()
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

set(labelled "title=\"Sample\" doc=\"A sample record.\"")
set(col "<col name=\"dwK\" type=\"dword\" title=\"Key\" doc=\"The key.\"/>")
set(table_attrs "name=\"tblSample\" index-col=\"dwK\" index-type=\"map\" ${labelled}")

# ---- refused: every container and column has a title and a doc
template(xml fieldset "name=\"tblSample\" doc=\"A sample record.\"" "${col}")
expect_refusal("field set without title" "${xml}" "container tblSample lacks a title attribute")
template(xml table "name=\"tblSample\" index-col=\"dwK\" index-type=\"map\" title=\"Sample\"" "${col}")
expect_refusal("table without doc" "${xml}" "container tblSample lacks a doc attribute")
template(xml fieldset "name=\"tblSample\" title=\"\" doc=\"A sample record.\"" "${col}")
expect_refusal("empty title" "${xml}" "container tblSample lacks a title attribute")
template(xml fieldset "name=\"tblSample\" title=\"Sample\" doc=\"  \"" "${col}")
expect_refusal("blank doc" "${xml}" "container tblSample lacks a doc attribute")
template(xml fieldset "name=\"tblSample\" ${labelled}" "${col}<col name=\"dwX\" type=\"dword\" doc=\"X.\"/>")
expect_refusal("column without title" "${xml}" "column tblSample.dwX lacks a title attribute")
template(xml table "${table_attrs}" "${col}<col name=\"strX\" type=\"string\" title=\"X\"/>")
expect_refusal("column without doc" "${xml}" "column tblSample.strX lacks a doc attribute")
# A `title` inside another attribute's text is not the attribute.
template(xml fieldset "name=\"tblSample\" doc=\"Its title=&quot;x&quot; is in the text.\"" "${col}")
expect_refusal("title only inside the doc" "${xml}" "container tblSample lacks a title attribute")

# ---- refused: an element the generator cannot read
template(xml fieldset "name=\"tblSample\" ${labelled}" "${col}<col name='dwQ' type='dword' title='Q' doc='Q.'/>")
expect_refusal("attributes in single quotes" "${xml}"
               "3 table, fieldset, col and value tags, of which 2 could be read (write every attribute as name=\"value\")")

# ---- refused: named values belong to a coded column and are complete
set(coded "<col name=\"dwC\" type=\"dword\" title=\"C\" doc=\"A code.\">")
template(xml fieldset "name=\"tblSample\" ${labelled}" "${coded}<value code=\"1\" doc=\"One.\"/></col>")
expect_refusal("value without name" "${xml}" "value 1 of column tblSample.dwC lacks a name attribute")
template(xml fieldset "name=\"tblSample\" ${labelled}" "${coded}<value code=\"1\" name=\"One\"/></col>")
expect_refusal("value without doc" "${xml}" "value 1 of column tblSample.dwC lacks a doc attribute")
template(xml fieldset "name=\"tblSample\" ${labelled}" "${coded}<value name=\"One\" doc=\"One.\"/></col>")
expect_refusal("value without code" "${xml}" "a value of column tblSample.dwC has the code '', not a uint32 in decimal")
template(xml fieldset "name=\"tblSample\" ${labelled}" "${coded}<value code=\"0x1\" name=\"One\" doc=\"One.\"/></col>")
expect_refusal("code in hex" "${xml}" "a value of column tblSample.dwC has the code '0x1', not a uint32 in decimal")
template(xml fieldset "name=\"tblSample\" ${labelled}" "${coded}<value code=\"4294967296\" name=\"Big\" doc=\"Big.\"/></col>")
expect_refusal("code one past a uint32" "${xml}"
               "a value of column tblSample.dwC has the code '4294967296', not a uint32 in decimal")
template(xml fieldset "name=\"tblSample\" ${labelled}"
         "<col name=\"btC\" type=\"byte\" title=\"C\" doc=\"A code.\"><value code=\"256\" name=\"Big\" doc=\"Big.\"/></col>")
expect_refusal("code one past a uint8" "${xml}" "a value of column tblSample.btC has the code '256', not a uint8 in decimal")
template(xml fieldset "name=\"tblSample\" ${labelled}"
         "${coded}<value code=\"1\" name=\"One\" doc=\"One.\"/><value code=\"1\" name=\"Uno\" doc=\"One.\"/></col>")
expect_refusal("a code named twice" "${xml}" "column tblSample.dwC names the code 1 twice")
template(xml fieldset "name=\"tblSample\" ${labelled}"
         "<col name=\"bC\" type=\"bool\" title=\"C\" doc=\"A flag.\"><value code=\"1\" name=\"On\" doc=\"On.\"/></col>")
expect_refusal("values of a flag" "${xml}" "column tblSample.bC is of type bool and cannot have named values")
template(xml fieldset "name=\"tblSample\" ${labelled}" "${col}<value code=\"1\" name=\"One\" doc=\"One.\"/>")
expect_refusal("value after a closed column" "${xml}" "a value outside a column")
template(xml fieldset "name=\"tblSample\" ${labelled}" "${coded}<value code=\"1\" name=\"One\" doc=\"One.\"/>")
expect_refusal("column never closed" "${xml}" "column tblSample.dwC is not closed")

# ---- accepted: the limits, and texts that need escaping
template(xml table "${table_attrs}"
         "${col}<col name=\"dwC\" type=\"dword\" title=\"Kind &amp; &quot;class&quot;\"
              doc=\"A code; the server's, 
              in two lines.\"><value code=\"4294967295\" name=\"Last\" doc=\"The largest; a uint32.\"/>
            <value code=\"0\" name=\"None\" doc=\"No kind.\"/></col>
          <col name=\"btC\" type=\"byte\" title=\"Byte\" doc=\"A byte code #1 at 50% \\ @home.\">
            <value code=\"255\" name=\"Top\" doc=\"All bits.\"/></col>")
expect_output("codes at the limits, texts escaped" "${xml}"
  "    static constexpr std::u16string_view title = u\"Sample\"<SC>  ///< a short label for user interfaces"
  "    static constexpr std::array<ValueName, 2> dwCValues{{{4294967295u, u\"Last\"}, {0u, u\"None\"}}}<SC>"
  "    static constexpr Column<uint32_t> dwC{u\"dwC\", u\"Kind & \\\"class\\\"\", dwCValues}<SC>"
  "    /// A code<SC> the server's, in two lines."
  "    /// - 4294967295, Last: The largest<SC> a uint32."
  "    /// A byte code \\#1 at 50\\% \\\\ \\@home."
  "    static constexpr std::array<ValueName, 1> btCValues{{{255u, u\"Top\"}}}<SC>"
  "    static constexpr std::array<std::u16string_view, 3> titles{u\"Key\", u\"Kind & \\\"class\\\"\", u\"Byte\"}<SC>"
  "    static constexpr std::array<std::span<const ValueName>, 3> columnValues{{{}, dwCValues, btCValues}}<SC>"
  PAGE
  "| `dwC` | Kind & \"class\" | uint32 (`getDword`) | A code<SC> the server's, in two lines. |"
  "- `4294967295` Last: The largest<SC> a uint32."
  "- `255` Top: All bits.")

if(failures)
  list(LENGTH failures count)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "${count} generator case(s) failed:\n  ${text}")
endif()
get_property(n GLOBAL PROPERTY gen_tables_cases)
message(STATUS "${n} generator cases passed")
