/*
 * Reads the table and fieldset elements of the template XML into a list of containers in document
 * order, and answers questions about names by walking that list. The shared instance is built from
 * the registered resource, while fromXml takes any text.
 */
#include "LoginTemplate.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "fmbase/data/Resource.h"

const LoginTemplate& LoginTemplate::instance() {
    // Runs on the first call only. If it throws, the static stays uninitialised and the next call
    // tries again.
    static const LoginTemplate kTemplate = [] {
        std::string xml;
        if (!Data::findResource(u"DATATEMPLATE", u"LOGINTABLE", xml)) {
            throw std::runtime_error("the LOGINTABLE template is not registered");
        }
        return fromXml(xml);
    }();
    return kTemplate;
}

LoginTemplate LoginTemplate::fromXml(const std::string& xml) {
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size())) throw std::runtime_error("the LOGINTABLE template is not XML");
    LoginTemplate t;
    // A document without a "tables" element gives an empty range here, so the result is a template
    // without containers, not an error.
    for (pugi::xml_node node : doc.child("tables").children()) {
        Container c;
        std::string element = node.name();
        if (element == "table")
            c.kind = Kind::Table;
        else if (element == "fieldset")
            c.kind = Kind::FieldSet;
        else
            continue;
        c.name = node.attribute("name").as_string();
        for (pugi::xml_node col : node.children("col")) c.columns.emplace_back(col.attribute("name").as_string());
        t.m_containers.push_back(std::move(c));
    }
    return t;
}

LoginTemplate::Kind LoginTemplate::kind(const std::string& name) const {
    for (const Container& c : m_containers) {
        // Names are compared with their case, and the first of two equal names wins.
        if (c.name == name) return c.kind;
    }
    return Kind::None;
}

const std::vector<std::string>& LoginTemplate::columns(const std::string& name) const {
    // Static, because the caller gets a reference that must outlive the call.
    static const std::vector<std::string> kNone;
    for (const Container& c : m_containers) {
        if (c.name == name) return c.columns;
    }
    return kNone;
}

std::string LoginTemplate::differingInCase(const std::string& name) const {
    // The characters go through unsigned char because std::tolower is undefined for other negative
    // values than EOF.
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        return s;
    };
    for (const Container& c : m_containers) {
        if (lower(c.name) == lower(name)) return c.name;
    }
    return {};
}

std::vector<std::string> LoginTemplate::names(Kind kind) const {
    std::vector<std::string> out;
    for (const Container& c : m_containers) {
        if (c.kind == kind) out.push_back(c.name);
    }
    return out;
}
