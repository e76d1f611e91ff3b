// What the guide says about each tag: its row of the table "All tags at a
// glance" in docs/tsn.md (read into the program when it is built), and the
// snippet an editor inserts for it, with a placeholder for each argument
// the row names and the parentheses of a range.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct TagHelp {
    std::vector<std::string> names; // "\slur", "\sl"
    std::string arguments;          // "text[, decimal]", "none"
    std::string sort;               // lasting, range, point, both
    std::string what;               // what it does
};

// The row of a tag name (with its backslash), or nullptr when the guide's
// table has none.
const TagHelp* tagHelp(std::string_view name);
// Every row, in the guide's order.
const std::vector<TagHelp>& tagHelpRows();

// The snippet (the protocol's snippet syntax) that writes the tag with
// placeholders for the arguments it needs: "\intens<\"${1:text}\">",
// "\stacc( $0 )".
std::string tagSnippet(const std::string& name, const TagHelp& help);
