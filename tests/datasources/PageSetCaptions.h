#pragma once
// What a shipped page set must tell its user about every value it shows: each metric-showing
// component has a caption or a title of its own (an item's title, a chart's title or legend, a
// text's descriptive text, a table's title row, or a label right above it), and no two columns
// of a table share a title. Shared by the tests of both packages' page sets.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace zt::test {

namespace captions {

inline bool Flag(const pugi::xml_node& properties, const char* name) {
    return std::string(properties.attribute(name).value()) == "True";
}

inline bool Blank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

inline std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Lines of a multi-line attribute (CR LF, LF or CR).
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            lines.emplace_back();
        } else {
            lines.back() += text[i];
        }
    }
    return lines;
}

// A label on the page whose bottom edge meets the component's top (within a twentieth of the
// page) over part of its width.
inline bool LabelAbove(const pugi::xml_node& component) {
    const double left = component.attribute("LEFT").as_double(), top = component.attribute("TOP").as_double(),
                 right = component.attribute("RIGHT").as_double();
    for (pugi::xml_node label : component.parent().children("LABEL")) {
        const double bottom = label.attribute("BOTTOM").as_double();
        if (label.attribute("LEFT").as_double() < right && label.attribute("RIGHT").as_double() > left &&
            bottom <= top + 0.005 && bottom >= top - 0.05 &&
            !Blank(label.child("PROPERTIES").attribute("TEXT").value()))
            return true;
    }
    return false;
}

} // namespace captions

// catalog: the datasource's Metrics.cfg, for the metrics' and instances' display names.
inline void ExpectCaptionsAndDistinctColumnTitles(const pugi::xml_document& pages, const pugi::xml_document& catalog) {
    using namespace captions;
    const std::set<std::string> items = {"GAUGE", "NEEDLEGAUGE", "SPEEDOMETER", "CONTAINER", "SPINNER", "BOUNCER"};
    int checked = 0;
    for (pugi::xpath_node found : pages.select_nodes("//TEMPLATE/*[DATA]")) {
        const pugi::xml_node component = found.node(), properties = component.child("PROPERTIES");
        const std::string kind = component.name(), id = component.attribute("ID").value();
        SCOPED_TRACE(kind + " " + id);
        ++checked;
        bool captioned = LabelAbove(component);
        if (items.count(kind)) {
            // Without custom text an item's title is its metric's name; a custom text left empty
            // leaves it without one unless it names its instance.
            const bool instances = !component.child("METRIC").attribute("INSTANCE").empty() &&
                                   std::string(component.child("METRIC").attribute("INSTANCE").value()).size() > 0;
            captioned = captioned || !Flag(properties, "SHOW-CUSTOM-TEXT") ||
                        !Blank(properties.attribute("CUSTOM-TEXT").value()) ||
                        (Flag(properties, "SHOW-INSTANCE-TEXT") && instances);
        } else if (kind == "CHART") {
            captioned = captioned || (Flag(properties, "TITLE-VISIBLE") && !Blank(properties.attribute("TITLE").value())) ||
                        Flag(properties, "LEGEND-VISIBLE");
        } else if (kind == "TEXT") {
            captioned = captioned || Flag(properties, "SHOW-DESCRIPTIVE-TEXT") ||
                        (Flag(properties, "USE-FORMATTED-STRING") &&
                         !Blank(properties.attribute("FORMATTED-STRING").value()));
        } else if (kind == "TABLE" || kind == "GRID") {
            captioned = true; // its title row; checked below
        }
        EXPECT_TRUE(captioned) << "shows a value without a caption or a title";

        if (kind != "TABLE" && kind != "GRID")
            continue;
        const pugi::xml_node data = component.child("DATA");
        const pugi::xml_node object =
            catalog
                .select_node(("//DATASET[@NAME='" + std::string(data.attribute("DATASET").value()) + "']/OBJECT[@NAME='" +
                              data.attribute("OBJECT").value() + "']")
                                 .c_str())
                .node();
        std::vector<std::string> titles;
        if (Flag(properties, "CUSTOM-COL-TITLES")) {
            titles = Lines(properties.attribute("COL-TITLES").value());
        } else {
            titles.push_back(object.attribute("INSTANCE-NAME").value());
            std::set<std::string> metrics;
            for (pugi::xml_node metric : component.children("METRIC"))
                if (metrics.insert(metric.attribute("ID").value()).second)
                    titles.push_back(
                        object.find_child_by_attribute("METRIC", "ID", metric.attribute("ID").value()).attribute("NAME").value());
        }
        std::set<std::string> seen;
        for (const std::string& title : titles) {
            if (Blank(title))
                continue;
            EXPECT_TRUE(seen.insert(Lower(title)).second) << "two columns titled \"" << title << "\"";
        }
    }
    EXPECT_GT(checked, 0);
}

} // namespace zt::test
